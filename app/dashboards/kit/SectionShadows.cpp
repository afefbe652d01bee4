#include "app/dashboards/kit/SectionShadows.h"

#include "app/dashboards/kit/EmbossedShadowEffect.h"
#include "app/dashboards/kit/EmbossedSurfaceWidget.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvel {

namespace {

// Whether a widget inside a section is a section of its own, whose holder casts its shadows.
bool castsItsOwnShadows(const QWidget& widget)
{
    return widget.findChild<SectionShadows*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

// Every widget below a widget, the widget itself included, in the order they are painted; the
// sections inside it are left to their own holders.
template <typename Visit>
void forEachWidget(QWidget* top, Visit visit)
{
    visit(top);
    for (QObject* child : top->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !castsItsOwnShadows(*widget))
            forEachWidget(widget, visit);
    }
}

int paintedShadows = 0;
int surfaceSearches = 0;

double cornerRadius(const QWidget& widget)
{
    if (auto* surface = qobject_cast<const EmbossedSurfaceWidget*>(&widget))
        return surface->surface().cornerRadius();
    // The round ones (raised icons): half the smaller side.
    return std::min(widget.width(), widget.height()) / 2.0;
}

// Where a surface is certain to paint itself opaque over whatever lies beneath, cut by each
// widget it lies in up to `holder`, in the holder's coordinates.
QRegion opaqueInterior(const QWidget& widget, const QWidget& holder)
{
    const auto* surface = qobject_cast<const EmbossedSurfaceWidget*>(&widget);
    if (!surface)
        return {};
    QRegion interior = surface->opaqueInterior().translated(widget.mapTo(&holder, QPoint(0, 0)));
    for (const QWidget* outer = widget.parentWidget(); outer && outer != &holder; outer = outer->parentWidget())
        interior &= QRect(outer->mapTo(&holder, QPoint(0, 0)), outer->size());
    return interior;
}

}  // namespace

SectionShadows::SectionShadows(QWidget* section) : QObject(section), m_section(section)
{
    section->installEventFilter(this);
    watchParent();
    adoptSurfaces();
}

void SectionShadows::adoptSurfaces()
{
    if (!m_surfacesKnown)
        findSurfaces();
    for (const Surface& surface : m_surfaces) {
        if (surface.effect && surface.effect->isEnabled())
            surface.effect->setEnabled(false);
    }
}

void SectionShadows::findSurfaces()
{
    // Only lists them: a surface made since the last adoption keeps its own effect on until
    // the next one, and paints its shadow through it meanwhile.
    ++surfaceSearches;
    m_surfaces.clear();
    forEachWidget(m_section, [this](QWidget* widget) {
        // Installed again, a filter moves to the front of the widget's filters, once.
        widget->installEventFilter(this);
        if (auto* effect = qobject_cast<EmbossedShadowEffect*>(widget->graphicsEffect()))
            m_surfaces.push_back({widget, effect});
    });
    m_surfacesKnown = true;
}

void SectionShadows::watchParent()
{
    if (m_parent)
        m_parent->removeEventFilter(this);
    m_parent = m_section->parentWidget();
    if (m_parent)
        m_parent->installEventFilter(this);
}

bool SectionShadows::eventFilter(QObject* watched, QEvent* event)
{
    // A widget that comes, goes or is restacked anywhere in the section may be, hold or hide a
    // surface, change the order the shadows are blended in, or turn a widget into a section of
    // its own; an effect set on a widget is a child of it, and so is a section's caster.
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::ZOrderChange:
        if (watched != m_parent)
            m_surfacesKnown = false;
        break;
    default:
        break;
    }
    if (watched == m_section) {
        switch (event->type()) {
        case QEvent::ParentChange:
            watchParent();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            // The shadows reach beyond the section, where its own repaint does not: the
            // holder repaints them where they were and where they are now.
            if (m_parent)
                m_parent->update();
            break;
        default:
            break;
        }
    } else if (watched == m_parent && event->type() == QEvent::Paint && m_section->isVisibleTo(m_parent)) {
        // While the holder paints on screen, that is whether the section is shown; a window
        // drawn while hidden (QWidget::render) shows the shadows it would show on screen.
        paintShadows(*m_parent, static_cast<QPaintEvent*>(event)->region());
    }
    return QObject::eventFilter(watched, event);
}

void SectionShadows::paintShadows(QWidget& parent, const QRegion& dirty)
{
    // Runs inside the parent's paint event, before the parent paints itself; the section's
    // parents in the dashboard are transparent pages, so the shadows stay visible.
    //
    // Most repaints are a figure or a chart changing inside a card: the part of the shadows
    // they reach is painted over by the opaque surfaces above it, so only what shows between
    // and around the surfaces is drawn, and nothing when that is none of the dirty region.
    struct Cast {
        QRectF rect;
        double cornerRadius;
        SurfaceShadow shadow;
    };
    if (!m_surfacesKnown)
        findSurfaces();
    std::vector<Cast> casts;
    QRegion shown = dirty;
    for (const Surface& surface : m_surfaces) {
        QWidget* widget = surface.widget;
        // A surface whose effect was taken away since it was listed casts nothing.
        if (!widget || !surface.effect || widget->graphicsEffect() != surface.effect)
            continue;
        if (widget != m_section && !widget->isVisibleTo(m_section))
            continue;
        const QRectF rect(QPointF(widget->mapTo(&parent, QPoint(0, 0))), QSizeF(widget->size()));
        casts.push_back({rect, cornerRadius(*widget), surface.effect->shadow()});
        shown -= opaqueInterior(*widget, parent);
    }
    if (shown.isEmpty())
        return;
    QPainter painter(&parent);
    for (const Cast& cast : casts) {
        const QRect reach = cast.rect.toAlignedRect().marginsAdded(cast.shadow.reach() + QMargins(1, 1, 1, 1));
        if (shown.intersects(reach)) {
            EmbossedSurface::paintShadow(painter, cast.rect, cast.cornerRadius, cast.shadow, &shown);
            ++paintedShadows;
        }
    }
}

int SectionShadows::paintedShadowCount() { return paintedShadows; }

int SectionShadows::surfaceSearchCount() { return surfaceSearches; }

}  // namespace tarvel
