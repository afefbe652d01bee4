#include "app/dashboards/kit/SectionShadows.h"

#include "app/dashboards/kit/EmbossedShadowEffect.h"
#include "app/dashboards/kit/EmbossedSurfaceWidget.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace tarvel {

namespace {

// Whether a widget inside a section is a section of its own, whose holder casts its shadows.
bool castsItsOwnShadows(const QWidget& widget)
{
    return widget.findChild<SectionShadows*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

// The surfaces below a widget, the widget itself included, that have a shadow effect; the
// sections inside it are left to their own holders.
template <typename Visit>
void forEachSurface(QWidget* top, Visit visit)
{
    if (auto* effect = qobject_cast<EmbossedShadowEffect*>(top->graphicsEffect()))
        visit(top, effect);
    for (QObject* child : top->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !castsItsOwnShadows(*widget))
            forEachSurface(widget, visit);
    }
}

double cornerRadius(const QWidget& widget)
{
    if (auto* surface = qobject_cast<const EmbossedSurfaceWidget*>(&widget))
        return surface->surface().cornerRadius();
    // The round ones (raised icons): half the smaller side.
    return std::min(widget.width(), widget.height()) / 2.0;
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
    forEachSurface(m_section, [](QWidget*, EmbossedShadowEffect* effect) {
        if (effect->isEnabled())
            effect->setEnabled(false);
    });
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
    } else if (watched == m_parent && event->type() == QEvent::Paint && m_section->isVisible())
        paintShadows(*m_parent);
    return QObject::eventFilter(watched, event);
}

void SectionShadows::paintShadows(QWidget& parent)
{
    // Runs inside the parent's paint event, before the parent paints itself; the section's
    // parents in the dashboard are transparent pages, so the shadows stay visible.
    QPainter painter(&parent);
    forEachSurface(m_section, [&](QWidget* widget, EmbossedShadowEffect* effect) {
        if (widget != m_section && !widget->isVisibleTo(m_section))
            return;
        const QRectF rect(QPointF(widget->mapTo(&parent, QPoint(0, 0))), QSizeF(widget->size()));
        EmbossedSurface::paintShadow(painter, rect, cornerRadius(*widget), effect->shadow());
    });
}

}  // namespace tarvel
