#include "app/dashboards/child/ChildShadowWarming.h"

#include "app/dashboards/kit/EmbossedShadowEffect.h"
#include "app/dashboards/kit/EmbossedSurfaceWidget.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace tarvel {

bool ChildShadowWarming::Cast::operator==(const Cast& other) const
{
    return size == other.size && cornerRadius == other.cornerRadius && shadow.opacity == other.shadow.opacity &&
           shadow.blurRadius == other.shadow.blurRadius && shadow.offset == other.shadow.offset;
}

ChildShadowWarming::ChildShadowWarming(const QWidget& root, QObject* parent) : QObject(parent), m_root(&root)
{
    connect(&m_turns, &QTimer::timeout, this, &ChildShadowWarming::warmNext);
}

void ChildShadowWarming::start()
{
    if (m_started || !m_root)
        return;
    m_started = true;
    for (const QWidget* widget : m_root->findChildren<QWidget*>()) {
        const auto* effect = qobject_cast<const EmbossedShadowEffect*>(widget->graphicsEffect());
        if (!effect)
            continue;
        Cast cast{{}, 0, effect->shadow()};
        const bool fixed = widget->minimumSize() == widget->maximumSize();
        if (const auto* surface = qobject_cast<const EmbossedSurfaceWidget*>(widget))
            cast.cornerRadius = surface->surface().cornerRadius();
        else if (fixed)  // the round ones (raised icons): half the smaller side
            cast.cornerRadius = std::min(widget->width(), widget->height()) / 2.0;
        else
            continue;
        // A size that is not fixed is the layout's to give. Any size well beyond the corners
        // and the blur is drawn from the same blurred corners; a long shape lower than that,
        // from one blurred at its height (and the same for any length), and a card's height
        // is mostly that of its content.
        const double beyond = 2 * (cast.cornerRadius + 3 * std::max(1.0, cast.shadow.blurRadius)) + 16;
        std::vector<QSizeF> sizes;
        if (fixed) {
            sizes.push_back(QSizeF(widget->size()));
        } else {
            sizes.push_back(QSizeF(beyond, beyond));
            if (const int height = widget->sizeHint().height(); height > 0 && height < beyond)
                sizes.push_back(QSizeF(4 * beyond, height));
        }
        for (const QSizeF size : sizes) {
            cast.size = size;
            if (std::find(m_casts.begin(), m_casts.end(), cast) == m_casts.end())
                m_casts.push_back(cast);
        }
    }
    if (isDone()) {
        emit finished();
        return;
    }
    m_turns.start(0);
}

void ChildShadowWarming::warmNext()
{
    if (isDone() || !m_root) {
        m_turns.stop();
        return;
    }
    const Cast& cast = m_casts[m_next++];
    // The cache is keyed by device pixels: the image has the window's pixel ratio. What is
    // drawn into it is thrown away; the blurred image stays in the cache.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(m_root->devicePixelRatioF());
    {
        QPainter painter(&scratch);
        EmbossedSurface::paintShadow(painter, QRectF(QPointF(0, 0), cast.size), cast.cornerRadius, cast.shadow);
    }
    if (isDone()) {
        m_turns.stop();
        emit finished();
    }
}

}  // namespace tarvel
