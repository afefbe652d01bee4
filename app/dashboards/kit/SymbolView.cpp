/*
 * Shows one image from Symbols::pixmap, whose cache makes a repaint cheap, so the widget itself
 * keeps only the name, size, weight and colour. A setter given the current value does nothing.
 */
#include "app/dashboards/kit/SymbolView.h"

#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/Symbols.h"

#include <QPainter>

#include <cmath>

namespace tarvel {

SymbolView::SymbolView(const QString& name, double pointSize, QFont::Weight weight, const QColor& colour,
                       QWidget* parent)
    : QWidget(parent), m_name(name), m_pointSize(pointSize), m_weight(weight), m_colour(colour)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A symbol stands beside the text that says it, or on a button that carries the name.
    DashboardAccessibility::setDecorative(*this);
}

void SymbolView::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    // The box depends on the point size alone, so a new name needs a repaint but no new layout.
    update();
}

void SymbolView::setColour(const QColor& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

QSize SymbolView::sizeHint() const
{
    const QSizeF box = Symbols::symbolBox(m_pointSize);
    return QSize(int(std::ceil(box.width())), int(std::ceil(box.height())));
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap image = Symbols::pixmap(m_name, m_pointSize, m_weight, m_colour, devicePixelRatioF());
    const QSizeF size = image.deviceIndependentSize();
    // Rounded to whole units so that centring adds no half step: a 16 wide image in a 19 wide
    // widget starts at 2, not 1.5.
    painter.drawPixmap(QPointF(std::round((width() - size.width()) / 2.0), std::round((height() - size.height()) / 2.0)), image);
}

}  // namespace tarvel
