#include "app/dashboards/kit/GradientPatches.h"

#include <QBrush>
#include <QCache>
#include <QHashFunctions>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace tarvel {
namespace {

// What a kept part shows: the brush as a whole (painter.fillRect reads every field of it) and
// the area it fills.
struct PatchKey {
    QBrush brush;
    QRect area;

    bool operator==(const PatchKey& other) const { return area == other.area && brush == other.brush; }
};

// Equal keys hold equal brushes, so a hash of part of the brush serves: the area and the
// colour stops tell apart the patches a window keeps, in any palette.
size_t qHash(const PatchKey& key, size_t seed = 0)
{
    size_t hash = qHashMulti(seed, key.area.x(), key.area.y(), key.area.width(), key.area.height(),
                             int(key.brush.style()), quint64(key.brush.color().rgba64()));
    if (const QGradient* gradient = key.brush.gradient()) {
        for (const QGradientStop& stop : gradient->stops())
            hash = qHashMulti(hash, stop.first, quint64(stop.second.rgba64()));
    }
    return hash;
}

// A refresh repaints some tens of figures and charts of a few thousand pixels each; the
// parts of a whole-window repaint (a resize, a new arrangement) are painted directly.
constexpr qint64 largestPatchPixels = 64 * 1024;
// Room for a refresh's parts of both gradients several times over: about a megabyte.
constexpr qint64 keptBytes = 1024 * 1024;

QCache<PatchKey, QImage>& patches()
{
    static QCache<PatchKey, QImage> cache(keptBytes);
    return cache;
}

int kept = 0;

}  // namespace

bool GradientPatches::onWholePixels(const QPainter& painter)
{
    const QTransform device = painter.deviceTransform();
    return device.type() <= QTransform::TxTranslate && device.dx() == std::round(device.dx())
           && device.dy() == std::round(device.dy());
}

void GradientPatches::fill(QPainter& painter, const QRect& area, const QBrush& brush)
{
    if (area.isEmpty())
        return;
    if (qint64(area.width()) * area.height() > largestPatchPixels || !onWholePixels(painter)) {
        painter.fillRect(area, brush);
        return;
    }
    const PatchKey key{brush, area};
    QImage* patch = patches().object(key);
    if (!patch) {
        auto image = std::make_unique<QImage>(area.size(), QImage::Format_ARGB32_Premultiplied);
        image->fill(Qt::transparent);
        {
            QPainter p(image.get());
            p.translate(-area.topLeft());
            p.fillRect(area, brush);
        }
        ++kept;
        const qsizetype cost = image->sizeInBytes();
        if (!patches().insert(key, image.release(), cost)) {
            painter.fillRect(area, brush);
            return;
        }
        patch = patches().object(key);
    }
    painter.drawImage(area.topLeft(), *patch);
}

int GradientPatches::keptCount() { return kept; }

void GradientPatches::clear() { patches().clear(); }

}  // namespace tarvel
