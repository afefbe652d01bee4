/*
 * Gathers the shadows of the embossed surfaces in a section and paints them in a single pass
 * before the section's own content. Adopting switches off each surface's effect but keeps it as
 * the store of its shadow settings, which are read again at every draw. The effect's bounds follow
 * the largest reach found on each side.
 */
#include "app/dashboards/SectionShadowEffect.h"

#include "app/dashboards/EmbossedShadowEffect.h"
#include "app/dashboards/EmbossedSurfaceWidget.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace tarvel {

namespace {

// The surfaces below a widget, the widget itself included, whose shadow effect exists.
template <typename Visit>
void forEachSurface(QWidget* top, Visit visit)
{
    const auto check = [&](QWidget* widget) {
        if (auto* effect = qobject_cast<EmbossedShadowEffect*>(widget->graphicsEffect()))
            visit(widget, effect);
    };
    check(top);
    for (QWidget* widget : top->findChildren<QWidget*>())
        check(widget);
}

// Expects a widget of either kind; a 40 by 32 widget that isn't an EmbossedSurfaceWidget gets a
// radius of 16.
double cornerRadius(const QWidget& widget)
{
    if (auto* surface = qobject_cast<const EmbossedSurfaceWidget*>(&widget))
        return surface->surface().cornerRadius();
    // The round ones (raised icons): half the smaller side.
    return std::min(widget.width(), widget.height()) / 2.0;
}

}  // namespace

SectionShadowEffect::SectionShadowEffect(QWidget* section) : QGraphicsEffect(section), m_section(section)
{
    // Finds only the surfaces that exist now. After adding more, call adoptSurfaces() again, since
    // draw() paints the shadow of each visible surface whether or not its own effect is off.
    adoptSurfaces();
}

void SectionShadowEffect::adoptSurfaces()
{
    // Starting from the current reach means the margins can grow but never shrink. A left reach of
    // 10 meeting one of 14 becomes 14.
    QMargins reach = m_reach;
    forEachSurface(m_section, [&](QWidget*, EmbossedShadowEffect* effect) {
        if (effect->isEnabled())
            effect->setEnabled(false);
        const QMargins r = effect->shadow().reach();
        reach = QMargins(std::max(reach.left(), r.left()), std::max(reach.top(), r.top()),
                         std::max(reach.right(), r.right()), std::max(reach.bottom(), r.bottom()));
    });
    if (reach != m_reach) {
        m_reach = reach;
        updateBoundingRect();
    }
}

QRectF SectionShadowEffect::boundingRectFor(const QRectF& rect) const
{
    return rect.marginsAdded(QMarginsF(m_reach));
}

void SectionShadowEffect::draw(QPainter* painter)
{
    forEachSurface(m_section, [&](QWidget* widget, EmbossedShadowEffect* effect) {
        // Visibility is judged relative to the section, so a surface on a hidden page casts no
        // shadow even though it was adopted.
        if (widget != m_section && !widget->isVisibleTo(m_section))
            return;
        // Nested surfaces have positions relative to their own parents, so each is mapped to the
        // section's coordinates, in which the painter works.
        const QRectF rect(QPointF(widget->mapTo(m_section, QPoint(0, 0))), QSizeF(widget->size()));
        EmbossedSurface::paintShadow(*painter, rect, cornerRadius(*widget), effect->shadow());
    });
    drawSource(painter);
}

}  // namespace tarvel
