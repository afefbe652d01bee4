/*
 * Draws and drives the child dashboard's push buttons: an embossed fill with a wrapped label, a
 * press animation and an optional spinner. One progress number between 0 and 1 controls the fill,
 * opacity, scale and shadow, so these stay in step while a press fades in or out. Being available
 * is kept apart from being enabled, because a button that has the keyboard focus stays enabled
 * until the focus leaves. Measuring and painting use the same font and insets, and must be changed
 * together for the label to fit.
 */
#include "app/dashboards/child/ChildButtonStyles.h"

#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/EmbossedIconButtonStyle.h"
#include "app/dashboards/kit/EmbossedShadowEffect.h"
#include "app/dashboards/kit/EmbossedSurface.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/MonitorText.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace tarvel {
namespace {

constexpr double spinnerSide = 14;
constexpr double labelSpacing = 8;
constexpr int spinnerSteps = 12;
constexpr int spinnerStepMilliseconds = 80;
constexpr double labelInset = 8;
constexpr double labelVerticalInset = 8;

QFont labelFont() { return MonitorText::font(13, QFont::DemiBold); }


}  // namespace

QColor ChildPrimaryButtonStyle::fill(bool isPressed)
{
    return isPressed ? MonitorPalette::selection() : MonitorPalette::controlFill();
}

// Disabled wins over pressed, so a disabled button looks the same either way.
double ChildPrimaryButtonStyle::opacity(bool isPressed) const
{
    if (!isEnabled)
        return disabledOpacity;
    return isPressed ? pressedOpacity : 1.0;
}

QColor ChildSecondaryButtonStyle::fill(bool isPressed) const
{
    return isPressed ? MonitorPalette::selection() : MonitorPalette::subtleFill();
}

double ChildSecondaryButtonStyle::opacity(bool isPressed) const
{
    // Borrowing the primary style's rule keeps both kinds of button fading alike.
    return ChildPrimaryButtonStyle{isEnabled}.opacity(isPressed);
}

ChildStyledButton::ChildStyledButton(Style style, const QColor& textColour, QWidget* parent)
    : QAbstractButton(parent),
      m_style(style),
      m_textColour(textColour),
      m_animation(new QVariantAnimation(this)),
      m_spinner(new QTimer(this)),
      m_shadow(new EmbossedShadowEffect(ChildPrimaryButtonStyle::cornerRadius, SurfaceShadow{}, this))
{
    setFont(labelFont());
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Lets layouts ask heightForWidth(), so a label that wraps in a narrow column gets a taller
    // button.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setGraphicsEffect(m_shadow);
    m_animation->setDuration(ChildPrimaryButtonStyle::pressAnimationMilliseconds);
    m_animation->setEasingCurve(monitorEaseOut());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        // The shadow belongs to a separate effect, so repainting the button alone would leave it
        // at the old opacity.
        updateShadow();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { animateTo(1); });
    connect(this, &QAbstractButton::released, this, [this] { animateTo(0); });
    m_spinner->setInterval(spinnerStepMilliseconds);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        m_spinnerStep = (m_spinnerStep + 1) % spinnerSteps;
        update();
    });
}

void ChildStyledButton::setShowsProgress(bool shows)
{
    if (shows == m_showsProgress)
        return;
    m_showsProgress = shows;
    // The mark turns only while it is shown, so an idle panel costs no timer.
    if (shows)
        m_spinner->start();
    else
        m_spinner->stop();
    // The spinner takes 22 pixels (14 plus a gap of 8) in sizeHint() and heightForWidth(), so
    // layouts have to ask again.
    updateGeometry();
    update();
}

void ChildStyledButton::setAvailable(bool available)
{
    // The mark comes before setEnabled(), whose change event already reads it through
    // isAvailable().
    DashboardAccessibility::setUnavailable(*this, !available);
    // Disabling a focused widget makes Qt move the focus elsewhere. The button therefore stays
    // enabled while it has focus, and focusOutEvent() finishes the job.
    setEnabled(available || hasFocus());
    // Needed here as well as in changeEvent(), because a focused button changes availability
    // without any EnabledChange event.
    updateShadow();
    update();
}

bool ChildStyledButton::isAvailable() const { return isEnabled() && !DashboardAccessibility::isUnavailable(*this); }

void ChildStyledButton::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    if (DashboardAccessibility::isUnavailable(*this))
        setEnabled(false);
}

void ChildStyledButton::keyPressEvent(QKeyEvent* event)
{
    // Space and the arrows of a button that cannot act do nothing; Tab still leaves it.
    if (!isAvailable() && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) {
        // An ignored key event travels on to the parent widget.
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// QAbstractButton asks this before accepting a mouse press, so an unavailable button that is still
// enabled can't be clicked.
bool ChildStyledButton::hitButton(const QPoint& pos) const { return isAvailable() && QAbstractButton::hitButton(pos); }

double ChildStyledButton::currentOpacity() const
{
    if (!isAvailable())
        return ChildPrimaryButtonStyle::disabledOpacity;
    // Blends from full opacity to the pressed one. If pressedOpacity were 0.8, a progress of 0.5
    // would give 0.9.
    return 1.0 + (ChildPrimaryButtonStyle::pressedOpacity - 1.0) * m_progress;
}

double ChildStyledButton::currentScale() const
{
    return 1.0 + (ChildPrimaryButtonStyle::pressedScale - 1.0) * m_progress;
}

void ChildStyledButton::animateTo(double target)
{
    m_animation->stop();
    // Starting from the current progress avoids a jump when the button is released early: a
    // release at 0.4 runs from 0.4 to 0, over the full duration.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    m_animation->start();
}

void ChildStyledButton::updateShadow()
{
    // Begins with a fresh default shadow each time; scaling the stored one would multiply the fade
    // again at every animation step.
    SurfaceShadow shadow;
    shadow.opacity *= currentOpacity();
    m_shadow->setShadow(shadow);
}

void ChildStyledButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        updateShadow();
        update();
    }
}

QSize ChildStyledButton::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    double width = metrics.horizontalAdvance(text()) + 32;
    if (m_showsProgress)
        width += spinnerSide + labelSpacing;
    return QSize(int(std::ceil(width)), minimumHeight);
}

// A minimum width of 0 lets a layout squeeze the button below its label's width, in which case the
// label wraps.
QSize ChildStyledButton::minimumSizeHint() const { return QSize(0, minimumHeight); }

int ChildStyledButton::heightForWidth(int width) const
{
    const QFontMetricsF metrics(labelFont());
    // At a width of 200 the label gets 200 - 16 = 184 pixels, or 162 with the spinner shown.
    double room = width - 2 * labelInset - (m_showsProgress ? spinnerSide + labelSpacing : 0);
    // The width is kept at 1 or more, as a very narrow button would give a negative one. The
    // height of 1000 leaves room for the wrapped lines to be measured.
    const QRectF box = metrics.boundingRect(QRectF(0, 0, std::max(1.0, room), 1000), Qt::TextWordWrap, text());
    return std::max(minimumHeight, int(std::ceil(box.height() + 2 * labelVerticalInset)));
}

void ChildStyledButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    painter.setOpacity(currentOpacity());
    const double scale = currentScale();
    // Moving the origin to the centre and back makes the button shrink about its middle, not
    // towards its top left corner.
    painter.translate(area.center());
    painter.scale(scale, scale);
    painter.translate(-area.center());
    const QColor normalFill =
        m_style == Style::primary ? ChildPrimaryButtonStyle::fill(false) : ChildSecondaryButtonStyle{}.fill(false);
    EmbossedSurface(ChildPrimaryButtonStyle::cornerRadius, MonitorPalette::mix(normalFill, MonitorPalette::selection(), m_progress))
        .paint(painter, area);

    const QFontMetricsF metrics(labelFont());
    const double spinnerRoom = m_showsProgress ? spinnerSide + labelSpacing : 0;
    const double room = std::max(1.0, area.width() - 2 * labelInset - spinnerRoom);
    const QRectF textBox = metrics.boundingRect(QRectF(0, 0, room, area.height()), Qt::TextWordWrap, text());
    const double textWidth = std::min(textBox.width(), room);
    // Centres the spinner and label as one group. In a 200 pixel wide button with an 80 pixel
    // label and the spinner, x is 100 - 102 / 2 = 49, and the label starts at 71.
    double x = area.center().x() - (textWidth + spinnerRoom) / 2;
    if (m_showsProgress) {
        // A ring of twelve strokes, the brightest one stepping round.
        const QPointF centre(x + spinnerSide / 2, area.center().y());
        // The ring moves and turns the painter, which must be undone before the label is drawn.
        painter.save();
        painter.translate(centre);
        for (int i = 0; i < spinnerSteps; ++i) {
            // Counts how many steps ago a stroke was the brightest. At step 2, stroke 2 has age 0
            // and full alpha, stroke 1 has age 1 and 0.93, and stroke 3 has age 11 and 0.23.
            // Adding spinnerSteps keeps the remainder from going negative.
            const int age = (m_spinnerStep - i + spinnerSteps) % spinnerSteps;
            QColor stroke = m_textColour;
            stroke.setAlphaF(float(1.0 - 0.07 * age));
            painter.setPen(QPen(stroke, 1.6, Qt::SolidLine, Qt::RoundCap));
            // Each stroke runs from 3.5 to 7 pixels above the centre; the 30 degree turn after it
            // places the next one.
            painter.drawLine(QPointF(0, -spinnerSide / 4), QPointF(0, -spinnerSide / 2));
            painter.rotate(360.0 / spinnerSteps);
        }
        painter.restore();
        x += spinnerRoom;
    }
    painter.setFont(labelFont());
    painter.setPen(m_textColour);
    // The extra pixel gives slack over the measured width, so rounding is less likely to wrap a
    // label that just fits.
    painter.drawText(QRectF(x, area.top(), textWidth + 1, area.height()),
                     Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, text());
}

}  // namespace tarvel
