#include "app/dashboards/kit/EmbossedShadowEffect.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QWidget>

#include <algorithm>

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
    return rect.marginsAdded(QMarginsF(m_shadow.reach()));
}

SurfaceShadow EmbossedShadowEffect::fittedShadow() const
{
    const auto* widget = qobject_cast<const QWidget*>(parent());
    const QMargins reach = m_shadow.reach();
    if (!widget || reach.isNull())
        return m_shadow;
    // A parent clips what its children draw, so a shadow that would be cut off by an ancestor
    // is drawn smaller and closer instead, scaled to the room it has. Only the ancestors up
    // to a scrolled page count: a page's viewport cuts panels in passing while scrolling.
    double scale = 1.0;
    const auto fit = [&](int room, int wanted) {
        if (wanted > 0)
            scale = std::min(scale, std::max(0, room) / double(wanted));
    };
    for (const QWidget* ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        const QRect at(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
        fit(at.left(), reach.left());
        fit(at.top(), reach.top());
        fit(ancestor->width() - at.right() - 1, reach.right());
        fit(ancestor->height() - at.bottom() - 1, reach.bottom());
        const QWidget* above = ancestor->parentWidget();
        if (ancestor->isWindow() || (above && qobject_cast<const QAbstractScrollArea*>(above->parentWidget())))
            break;
    }
    if (scale >= 1.0)
        return m_shadow;
    return SurfaceShadow{m_shadow.opacity, m_shadow.blurRadius * scale, m_shadow.offset * scale};
}

void EmbossedShadowEffect::draw(QPainter* painter)
{
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    EmbossedSurface::paintShadow(*painter, source, m_cornerRadius, fittedShadow());
    drawSource(painter);
}

}  // namespace tarvel
