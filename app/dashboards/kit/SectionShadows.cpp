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

// The surfaces below a widget, the widget itself included, that have a shadow effect.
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
    if (watched == m_section && event->type() == QEvent::ParentChange)
        watchParent();
    else if (watched == m_parent && event->type() == QEvent::Paint && m_section->isVisible())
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
