/*
 * Paints an embossed surface as a widget's background and keeps a matching shadow effect behind
 * it. The surface and the effect each hold the corner radius, so both are updated together in
 * setSurface().
 */
#include "app/dashboards/EmbossedSurfaceWidget.h"

#include "app/dashboards/EmbossedShadowEffect.h"

#include <QPainter>

namespace tarvel {

EmbossedSurfaceWidget::EmbossedSurfaceWidget(double cornerRadius, QColor fill, QWidget* parent)
    : QWidget(parent), m_surface(cornerRadius, fill), m_shadow(new EmbossedShadowEffect(cornerRadius, m_surface.shadow(), this))
{
    // The widget takes ownership of the effect here; m_shadow only refers to it.
    setGraphicsEffect(m_shadow);
}

void EmbossedSurfaceWidget::setSurface(double cornerRadius, QColor fill)
{
    if (cornerRadius == m_surface.cornerRadius() && fill == m_surface.fill())
        return;
    m_surface = EmbossedSurface(cornerRadius, fill);
    m_shadow->setCornerRadius(cornerRadius);
    m_shadow->setShadow(m_surface.shadow());
    update();
}

void EmbossedSurfaceWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_surface.paint(painter, QRectF(rect()));
}

}  // namespace tarvel
