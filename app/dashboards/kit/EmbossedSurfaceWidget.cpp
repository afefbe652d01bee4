#include "app/dashboards/kit/EmbossedSurfaceWidget.h"

#include "app/dashboards/kit/EmbossedShadowEffect.h"

#include <QGraphicsEffect>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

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

QRegion EmbossedSurfaceWidget::opaqueInterior() const
{
    if (!showsSurface() || m_surface.fill().alpha() != 255)
        return {};
    // Besides the rows and columns clear of the corners, the square whose corners lie inside
    // theirs: a corner's curve crosses its diagonal less than 0.3 of its reach from the vertex.
    const QRect r = rect();
    const int corner = EmbossedSurface::cornerReach(m_surface.cornerRadius());
    const int inset = int(std::ceil(0.3 * corner)) + 1;
    if (inset >= corner || 2 * corner >= std::min(r.width(), r.height()))
        return EmbossedSurface::plainInterior(r, m_surface.cornerRadius()) + r.adjusted(inset, inset, -inset, -inset);
    // The same as those three rectangles joined, laid out in bands as a region keeps them:
    // this is asked at every repaint, and joining regions costs far more.
    const int w = r.width(), h = r.height();
    const QRect bands[] = {
        QRect(QPoint(corner, 1), QPoint(w - corner - 1, inset - 1)),
        QRect(QPoint(inset, inset), QPoint(w - inset - 1, corner - 1)),
        QRect(QPoint(1, corner), QPoint(w - 2, h - corner - 1)),
        QRect(QPoint(inset, h - corner), QPoint(w - inset - 1, h - inset - 1)),
        QRect(QPoint(corner, h - inset), QPoint(w - corner - 1, h - 2)),
    };
    QRegion interior;
    interior.setRects(bands, 5);
    return interior;
}

namespace {

void addOpaqueSurfaces(const QWidget& parent, QPoint offset, const QRect& clip, QRegion& cover)
{
    for (const QObject* child : parent.children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        // Only what a paint of the window is sure to draw: shown children, not clipped by a
        // mask of their own, nor drawn through an effect's image.
        if (!widget || widget->isWindow() || !widget->isVisible())
            continue;
        const QRect geometry = widget->geometry().translated(offset);
        const QRect reached = geometry & clip;
        if (reached.isEmpty() || !widget->mask().isEmpty())
            continue;
        if (widget->graphicsEffect() && widget->graphicsEffect()->isEnabled())
            continue;
        if (const auto* surface = qobject_cast<const EmbossedSurfaceWidget*>(widget)) {
            const QRegion interior = surface->opaqueInterior();
            if (!interior.isEmpty()) {
                // Whatever lies inside it is drawn over the surface, not over the widget.
                cover += interior.translated(geometry.topLeft()) & reached;
                continue;
            }
        }
        addOpaqueSurfaces(*widget, geometry.topLeft(), reached, cover);
    }
}

}  // namespace

QRegion EmbossedSurfaceWidget::leftUncovered(const QWidget& widget, const QRegion& dirty)
{
    if (!widget.isVisible() || dirty.isEmpty())
        return dirty;
    QRegion cover;
    addOpaqueSurfaces(widget, QPoint(0, 0), dirty.boundingRect() & widget.rect(), cover);
    if (cover.isEmpty())
        return dirty;
    std::vector<QRect> left;
    for (const QRect& part : dirty) {
        if (!(QRegion(part) - cover).isEmpty())
            left.push_back(part);
    }
    // A subset of a region's rectangles, in its order, is a region of those rectangles.
    QRegion region;
    region.setRects(left.data(), int(left.size()));
    return region;
}

void EmbossedSurfaceWidget::paintEvent(QPaintEvent* event)
{
    if (!showsSurface())
        return;
    // Most repaints are a figure inside a card standing on this surface, which covers the
    // part of the surface they reach.
    const QRegion shown = leftUncovered(*this, event->region());
    if (shown.isEmpty())
        return;
    QPainter painter(this);
    m_surface.paint(painter, QRectF(rect()), &shown);
}

}  // namespace tarvel
