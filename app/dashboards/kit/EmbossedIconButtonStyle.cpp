/*
 * Draws an embossed button and animates its press. The pressed and released signals start an
 * animation towards 1 or 0; its values go through setProgress, which stores them, dims the shadow
 * effect and schedules a repaint. paintEvent then hands the stored progress to the style's
 * painter, which draws the body and label but not the shadow.
 */
#include "app/dashboards/kit/EmbossedIconButtonStyle.h"

#include "app/dashboards/kit/EmbossedShadowEffect.h"
#include "app/dashboards/kit/EmbossedSurface.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/Symbols.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace tarvel {

QEasingCurve monitorEaseOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

double EmbossedIconButtonStyle::opacityAt(double p) { return 1.0 + (pressedOpacity - 1.0) * p; }
double EmbossedIconButtonStyle::scaleAt(double p) { return 1.0 + (pressedScale - 1.0) * p; }

void EmbossedIconButtonStyle::paint(QPainter& painter, const QRectF& rect, double pressProgress,
                                    const LabelPainter& label)
{
    painter.save();
    // Multiplied into the painter's opacity, so the 0.42 that paintEvent sets for a disabled
    // button still counts.
    painter.setOpacity(painter.opacity() * opacityAt(pressProgress));
    const double scale = scaleAt(pressProgress);
    // Scaling works about the origin, so the centre is moved there and back to keep the button in
    // place.
    painter.translate(rect.center());
    painter.scale(scale, scale);
    painter.translate(-rect.center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale != 1.0);
    EmbossedSurface(cornerRadius, MonitorPalette::controlFill()).paint(painter, rect);
    if (label)
        label(painter, rect, MonitorPalette::primaryText());
    painter.restore();
}

EmbossedIconButton::EmbossedIconButton(const QString& symbol, double pointSize, QFont::Weight weight, QSize frame,
                                       QWidget* parent)
    : EmbossedIconButton(
          [symbol, pointSize, weight](QPainter& p, const QRectF& r, const QColor& colour) {
              Symbols::paint(p, r, symbol, pointSize, weight, colour);
          },
          frame, parent)
{
    setAccessibleName(symbol);
}

EmbossedIconButton::EmbossedIconButton(EmbossedIconButtonStyle::LabelPainter label, QSize frame, QWidget* parent)
    : QAbstractButton(parent),
      m_label(std::move(label)),
      m_frame(frame),
      m_animation(new QVariantAnimation(this)),
      m_shadow(new EmbossedShadowEffect(EmbossedIconButtonStyle::cornerRadius, SurfaceShadow{}, this))
{
    setFixedSize(frame);
    setCursor(Qt::PointingHandCursor);
    setGraphicsEffect(m_shadow);
    m_animation->setDuration(EmbossedIconButtonStyle::pressAnimationMilliseconds);
    m_animation->setEasingCurve(monitorEaseOut());
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setProgress(value.toDouble()); });
    connect(this, &QAbstractButton::pressed, this, [this] { animateTo(1); });
    connect(this, &QAbstractButton::released, this, [this] { animateTo(0); });
}

void EmbossedIconButton::animateTo(double target)
{
    m_animation->stop();
    // Starting from the progress reached so far avoids a jump: a release at 0.4 eases back from
    // 0.4.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    m_animation->start();
}

void EmbossedIconButton::setProgress(double progress)
{
    m_progress = progress;
    // The shadow dims with the button, as the whole button is what fades.
    SurfaceShadow shadow;
    // Applied to a fresh shadow each time, so the dimming does not build up from step to step.
    shadow.opacity *= currentOpacity();
    m_shadow->setShadow(shadow);
    update();
}

void EmbossedIconButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // The progress stays the same, but currentOpacity() also depends on the enabled state, so the
    // shadow must be set again.
    if (event->type() == QEvent::EnabledChange)
        setProgress(m_progress);
}

void EmbossedIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(EmbossedIconButtonStyle::disabledOpacity);
    EmbossedIconButtonStyle::paint(painter, QRectF(rect()), m_progress, m_label);
}

}  // namespace tarvel
