/*
 * Paints a push button entirely by itself, so the style's own frame and focus mark do not appear;
 * the base class still supplies the clicks, the pressed state, the text and the font.
 */
#include "app/frame/tray/MenuButton.h"

#include "app/dashboards/kit/Symbols.h"

#include <QPainter>

namespace tarvel {

MenuButton::MenuButton(const QColor& fill, const QColor& ink, double pressedOpacity, QWidget* parent)
    : QPushButton(parent), m_fill(fill), m_ink(ink), m_pressedOpacity(pressedOpacity)
{
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
}

void MenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so the fill and the ink dim together.
    painter.setOpacity(isDown() ? m_pressedOpacity : 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()), 9, 9);
    if (!symbol.isEmpty()) {
        Symbols::paint(painter, QRectF(rect()), symbol, 13, QFont::DemiBold, m_ink);
        return;
    }
    painter.setPen(m_ink);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace tarvel
