#include "app/dashboards/kit/GradientPatches.h"

#include <QBrush>
#include <QCache>
#include <QHashFunctions>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace tarvel {
namespace {

struct PatchKey {
    GradientPatches::Gradient gradient;
    QRect owner;
    QRect area;

    bool operator==(const PatchKey& other) const
    {
        return gradient == other.gradient && owner == other.owner && area == other.area;
    }
};

size_t qHash(const PatchKey& key, size_t seed = 0)
{
    return qHashMulti(seed, int(key.gradient), key.owner.x(), key.owner.y(), key.owner.width(), key.owner.height(),
                      key.area.x(), key.area.y(), key.area.width(), key.area.height());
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

void GradientPatches::fill(QPainter& painter, const QRect& area, const QBrush& brush, Gradient gradient, const QRect& owner)
{
    if (area.isEmpty())
        return;
    if (qint64(area.width()) * area.height() > largestPatchPixels || !onWholePixels(painter)) {
        painter.fillRect(area, brush);
        return;
    }
    const PatchKey key{gradient, owner, area};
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
