#include "app/frame/tray/RoundedFill.h"

#include <QPainter>

namespace tarvel {

RoundedFill::RoundedFill(const QColor& fill, double radius, QWidget* parent)
    : QWidget(parent), m_fill(fill), m_radius(radius)
{
}

void RoundedFill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

}  // namespace tarvel
