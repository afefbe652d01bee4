/*
 * Paints one machine as a checkable button and eases its highlight between plain and selected.
 * setMachine supplies the texts and the symbol, setSelected the state; both end in a repaint from
 * the stored fields. The single number m_highlight, from 0 to 1, drives the surface colour and the
 * outline, and either the animation or a direct jump writes it. sizeHint and paintEvent share the
 * constants and fonts below, so a change to one must be matched in the other.
 */
#include "app/dashboards/parent/MachineRow.h"

#include "app/dashboards/kit/EmbossedIconButtonStyle.h"
#include "app/dashboards/kit/EmbossedShadowEffect.h"
#include "app/dashboards/kit/EmbossedSurface.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/MonitorText.h"
#include "app/dashboards/kit/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace tarvel {
namespace {

constexpr double padding = 12;
constexpr double disc = 54;
constexpr double spacing = 12;
constexpr double lineSpacing = 5;
constexpr double radius = 16;

QFont nameFont() { return MonitorText::font(14, QFont::DemiBold); }
QFont addressFont() { return MonitorText::font(11, QFont::Normal, MonitorText::Design::Monospaced); }
QFont stateFont() { return MonitorText::font(10, QFont::Medium); }


}  // namespace

MachineRow::MachineRow(TarvelLocalization text, QWidget* parent)
    : QAbstractButton(parent), m_text(text), m_animation(new QVariantAnimation(this))
{
    // A checkable button flips its own check on a click, while m_selected and the highlight wait
    // for setSelected, which also sets the check to the decided state.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setGraphicsEffect(new EmbossedShadowEffect(radius, SurfaceShadow{}, this));
    m_animation->setDuration(selectAnimationMilliseconds);
    m_animation->setEasingCurve(monitorEaseOut());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_highlight = value.toDouble();
        update();
    });
}

void MachineRow::setMachine(const Machine& machine)
{
    if (machine == m_machine)
        return;
    // Measured before the new machine is stored, so the layout is only troubled when the longest
    // text changes the width.
    const QSize before = sizeHint();
    m_machine = machine;
    updateAccessibleText();
    if (sizeHint() != before)
        updateGeometry();
    update();
}

void MachineRow::setSelected(bool selected, bool animated)
{
    // Selection is the dashboard's to decide; a click only asks for it.
    setChecked(selected);
    updateAccessibleText();
    // An unchanged state still passes while the easing runs, so that a call without animation can
    // cut it short and jump to the target.
    if (selected == m_selected && m_animation->state() != QAbstractAnimation::Running)
        return;
    m_selected = selected;
    m_animation->stop();
    const double target = selected ? 1.0 : 0.0;
    if (!animated) {
        m_highlight = target;
        update();
        return;
    }
    // Starts from the highlight now shown, not from 0 or 1: a row deselected at 0.4 fades from 0.4
    // to 0 without a jump.
    m_animation->setStartValue(m_highlight);
    m_animation->setEndValue(target);
    m_animation->start();
}

void MachineRow::updateAccessibleText()
{
    setAccessibleName(m_text.localizedFormat(QStringLiteral("%@、%@"),
                                             {m_machine.name, m_text.localized(rawValue(m_machine.state))}));
}

QSize MachineRow::sizeHint() const
{
    // The widest of the three lines counts; the state line has 12 more, for its dot of 7 and a gap
    // of 5.
    const double textWidth =
        std::max({QFontMetricsF(nameFont()).horizontalAdvance(m_machine.name),
                  QFontMetricsF(addressFont()).horizontalAdvance(m_machine.address),
                  12 + QFontMetricsF(stateFont()).horizontalAdvance(m_text.localized(rawValue(m_machine.state)))});
    // The width is rounded up so that a fraction does not elide the text: 24 + 54 + 12 + 100.3
    // gives 191. The height is 24 + 54 = 78 whatever the fonts.
    return QSize(int(std::ceil(2 * padding + disc + spacing + textWidth)), int(2 * padding + disc));
}

QSize MachineRow::minimumSizeHint() const { return QSize(int(2 * padding + disc + spacing + 40), sizeHint().height()); }

void MachineRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    EmbossedSurface(radius, MonitorPalette::mix(MonitorPalette::base(), MonitorPalette::selection(), m_highlight))
        .paint(painter, bounds);
    if (m_highlight > 0) {
        painter.setPen(QPen(MonitorPalette::withOpacity(MonitorPalette::accent(), 0.8 * m_highlight), 1));
        // The half-pixel inset keeps the outline, 1 wide and centred on its path, inside the
        // widget, where its outer half would otherwise be clipped. Its opacity follows the
        // highlight, 0.4 at halfway.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(EmbossedSurface::continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius));
    }

    const QRectF discRect(padding, (height() - disc) / 2, disc, disc);
    painter.setPen(Qt::NoPen);
    painter.setBrush(MonitorPalette::controlFill());
    painter.drawEllipse(discRect);
    Symbols::paint(painter, discRect, m_machine.icon, 22, QFont::Medium, MonitorPalette::primaryText());

    const bool online = m_machine.state == MachineState::online;
    const QFontMetricsF nameMetrics(nameFont()), addressMetrics(addressFont()), stateMetrics(stateFont());
    const double x = padding + disc + spacing;
    const double available = width() - x - padding;
    const double stateLine = std::max(7.0, stateMetrics.height());
    const double total = nameMetrics.height() + lineSpacing + addressMetrics.height() + lineSpacing + stateLine;
    // Centres the three lines as one block. Line heights of 17, 14 and 12 with two gaps of 5 make
    // 53, so in a row 78 high the name starts at 12.5.
    double y = (height() - total) / 2;
    painter.setFont(nameFont());
    painter.setPen(MonitorPalette::primaryText());
    painter.drawText(QRectF(x, y, available, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(m_machine.name, Qt::ElideRight, available));
    y += nameMetrics.height() + lineSpacing;
    painter.setFont(addressFont());
    painter.setPen(MonitorPalette::secondaryText());
    painter.drawText(QRectF(x, y, available, addressMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     addressMetrics.elidedText(m_machine.address, Qt::ElideRight, available));
    y += addressMetrics.height() + lineSpacing;
    painter.setPen(Qt::NoPen);
    painter.setBrush(online ? MonitorPalette::normal() : MonitorPalette::tertiaryText());
    // Centred on the state line, which is at least 7 high so that the dot fits: a line of 12 puts
    // it 2.5 down.
    painter.drawEllipse(QRectF(x, y + (stateLine - 7) / 2, 7, 7));
    painter.setFont(stateFont());
    painter.setPen(online ? MonitorPalette::normal() : MonitorPalette::secondaryText());
    painter.drawText(QRectF(x + 12, y, available - 12, stateLine), Qt::AlignLeft | Qt::AlignVCenter,
                     m_text.localized(rawValue(m_machine.state)));
}

}  // namespace tarvel
