#include "app/dashboards/kit/StatusDot.h"

#include "app/dashboards/kit/DashboardAccessibility.h"

#include <QPainter>

namespace tarvel {

StatusDot::StatusDot(int diameter, const QColor& color, QWidget* parent) : QWidget(parent), m_color(color)
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TranslucentBackground);
    // The state it shows in colour is always said in a text beside it.
    DashboardAccessibility::setDecorative(*this);
}

void StatusDot::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF(rect()));
}

}  // namespace tarvel
