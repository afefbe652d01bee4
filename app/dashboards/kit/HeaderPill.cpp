/*
 * Draws a button by hand: the surface first, then symbol, title and optional chevron from left to
 * right at a running x. sizeHint adds up the same paddings, gaps and symbol boxes that paintEvent
 * steps through, so a change to one must be made in the other, or the title is cut short or
 * followed by spare room. The setters skip an equal value and otherwise schedule a repaint.
 */
#include "app/dashboards/kit/HeaderPill.h"

#include "app/dashboards/kit/EmbossedShadowEffect.h"
#include "app/dashboards/kit/EmbossedSurface.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/MonitorText.h"
#include "app/dashboards/kit/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tarvel {
namespace {

constexpr double padding = 16;
constexpr double spacing = 10;
// Added to the ordinary spacing, so the chevron stands 10 + 6 = 16 behind the title.
constexpr double chevronLead = 6;
constexpr double radius = 20;
constexpr double symbolSize = 14;
constexpr double chevronSize = 10;

// Measuring and drawing share this font, so the width reserved for the title is the width it
// takes.
QFont titleFont() { return MonitorText::font(13, QFont::Medium); }

}  // namespace

HeaderPill::HeaderPill(const QString& icon, const QString& title, bool showsChevron, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_title(title), m_showsChevron(showsChevron), m_fill(MonitorPalette::base()),
      m_colour(MonitorPalette::primaryText())
{
    setFont(titleFont());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The shadow gets the same radius as the surface in paintEvent, so the two outlines match. The
    // widget takes ownership of the effect.
    setGraphicsEffect(new EmbossedShadowEffect(radius, SurfaceShadow{}, this));
    setAccessibleName(title);
}

void HeaderPill::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    // The title is part of sizeHint, so the layout has to ask for the size again; a repaint alone
    // would squeeze a longer title into the old width.
    updateGeometry();
    update();
}

void HeaderPill::setFill(const QColor& fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    update();
}

void HeaderPill::setIcon(const QString& icon)
{
    if (icon == m_icon)
        return;
    // The symbol's box is measured from symbolSize alone, so a new icon leaves the width as it is
    // and a repaint is enough.
    m_icon = icon;
    update();
}

void HeaderPill::setColour(const QColor& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

QSize HeaderPill::sizeHint() const
{
    double width = 2 * padding + Symbols::symbolBox(symbolSize).width() + spacing +
                   QFontMetricsF(titleFont()).horizontalAdvance(m_title);
    if (m_showsChevron)
        width += spacing + chevronLead + Symbols::symbolBox(chevronSize).width();
    // Rounded up because text advances are fractional: a sum of 117.3 becomes 118, while 117 would
    // leave the title too little room and elide it.
    return QSize(int(std::ceil(width)), pillHeight);
}

void HeaderPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    EmbossedSurface(radius, m_fill).paint(painter, QRectF(rect()));
    const QColor& colour = m_colour;
    double x = padding;
    const QSizeF icon = Symbols::symbolBox(symbolSize);
    Symbols::paint(painter, QRectF(QPointF(x, (pillHeight - icon.height()) / 2), icon), m_icon, symbolSize, QFont::DemiBold,
                   colour);
    x += icon.width() + spacing;
    const double textWidth = QFontMetricsF(titleFont()).horizontalAdvance(m_title);
    painter.setFont(titleFont());
    painter.setPen(colour);
    const double chevronRoom = m_showsChevron ? spacing + chevronLead + Symbols::symbolBox(chevronSize).width() : 0;
    // What is left for the title once the chevron's room and the right padding are set aside, so a
    // pill narrower than its hint elides the title and keeps the chevron.
    const double available = width() - padding - chevronRoom - x;
    painter.drawText(QRectF(x, 0, available, pillHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont()).elidedText(m_title, Qt::ElideRight, available));
    // The chevron follows the text as drawn: with 60 available, a title of 40 moves x by 40 and
    // one of 80 by 60.
    x += std::min(textWidth, available);
    if (m_showsChevron) {
        x += spacing + chevronLead;
        const QSizeF chevron = Symbols::symbolBox(chevronSize);
        Symbols::paint(painter, QRectF(QPointF(x, (pillHeight - chevron.height()) / 2), chevron),
                       QStringLiteral("chevron.down"), chevronSize, QFont::Bold, colour);
    }
}

}  // namespace tarvel
