#include "app/dashboards/kit/EmbossedSurfaceWidget.h"

#include "app/dashboards/kit/EmbossedShadowEffect.h"

#include <QPaintEvent>
#include <QPainter>

namespace tarvel {

EmbossedSurfaceWidget::EmbossedSurfaceWidget(double cornerRadius, QColor fill, QWidget* parent)
    : QWidget(parent), m_surface(cornerRadius, fill)
{
    // A faint translucent surface casts no shadow worth an effect.
    setCastsShadow(m_surface.shadow().opacity >= 0.01);
}

void EmbossedSurfaceWidget::setCastsShadow(bool casts)
{
    if (casts == castsShadow())
        return;
    if (casts) {
        m_shadow = new EmbossedShadowEffect(m_surface.cornerRadius(), m_surface.shadow(), this);
        setGraphicsEffect(m_shadow);
    } else {
        setGraphicsEffect(nullptr);  // deletes the effect
        m_shadow = nullptr;
    }
}

void EmbossedSurfaceWidget::setSurface(double cornerRadius, QColor fill)
{
    if (cornerRadius == m_surface.cornerRadius() && fill == m_surface.fill())
        return;
    m_surface = EmbossedSurface(cornerRadius, fill);
    if (m_shadow) {
        m_shadow->setCornerRadius(cornerRadius);
        m_shadow->setShadow(m_surface.shadow());
    }
    update();
}

void EmbossedSurfaceWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    m_surface.paint(painter, QRectF(rect()), &event->region());
}

}  // namespace tarvel
