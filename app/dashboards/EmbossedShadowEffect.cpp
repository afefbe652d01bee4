/*
 * Paints a soft shadow and then the widget's own picture over it. Changing the shadow also changes
 * the area the effect claims, while a new corner radius needs a repaint only.
 */
#include "app/dashboards/EmbossedShadowEffect.h"

#include <QPainter>

namespace tarvel {

EmbossedShadowEffect::EmbossedShadowEffect(double cornerRadius, SurfaceShadow shadow, QObject* parent)
    : QGraphicsEffect(parent), m_cornerRadius(cornerRadius), m_shadow(shadow)
{
}

void EmbossedShadowEffect::setCornerRadius(double cornerRadius)
{
    if (cornerRadius == m_cornerRadius)
        return;
    m_cornerRadius = cornerRadius;
    update();
}

void EmbossedShadowEffect::setShadow(SurfaceShadow shadow)
{
    m_shadow = shadow;
    updateBoundingRect();
    update();
}

QRectF EmbossedShadowEffect::boundingRectFor(const QRectF& rect) const
{
    // Without this margin Qt would clip the part of the shadow outside the widget.
    return rect.marginsAdded(QMarginsF(m_shadow.reach()));
}

void EmbossedShadowEffect::draw(QPainter* painter)
{
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    EmbossedSurface::paintShadow(*painter, source, m_cornerRadius, m_shadow);
    drawSource(painter);
}

}  // namespace tarvel
