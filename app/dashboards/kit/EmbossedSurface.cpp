#include "app/dashboards/kit/EmbossedSurface.h"

#include "app/dashboards/kit/GradientPatches.h"

#include <QCache>
#include <QHashFunctions>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvel {
namespace {

// The blur reaches about three standard deviations; the radius given is about two.
double sigmaOf(double blurRadius) { return blurRadius / 2.0; }
int blurExtent(double blurRadius) { return int(std::ceil(3.0 * sigmaOf(blurRadius))); }

// One box-blur pass over every row (or, transposed, every column) of an 8-bit alpha image;
// pixels outside count as clear.
void boxBlurPass(uchar* bits, int stride, int width, int height, int radius, bool vertical)
{
    const int lines = vertical ? width : height;
    const int length = vertical ? height : width;
    const int step = vertical ? stride : 1;
    const int lineStep = vertical ? 1 : stride;
    const int window = 2 * radius + 1;
    std::vector<uchar> line(size_t(length), 0);
    for (int l = 0; l < lines; ++l) {
        uchar* p = bits + ptrdiff_t(l) * lineStep;
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = p[ptrdiff_t(i) * step];
        int sum = 0;
        for (int i = 0; i <= radius && i < length; ++i)
            sum += line[size_t(i)];
        for (int i = 0; i < length; ++i) {
            p[ptrdiff_t(i) * step] = uchar((sum + window / 2) / window);
            const int enter = i + radius + 1;
            const int leave = i - radius;
            if (enter < length)
                sum += line[size_t(enter)];
            if (leave >= 0)
                sum -= line[size_t(leave)];
        }
    }
}

// Three box passes each way approximate a Gaussian of the given standard deviation.
int boxRadius(double sigma) { return std::max(0, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0))); }

void gaussianBlurAlpha(QImage& image, double sigma)
{
    const int radius = boxRadius(sigma);
    if (radius == 0)
        return;
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(image.bits(), int(image.bytesPerLine()), image.width(), image.height(), radius, false);
        boxBlurPass(image.bits(), int(image.bytesPerLine()), image.width(), image.height(), radius, true);
    }
}

int shadowsBlurred = 0;

// A blurred black shape of the given size (device pixels) centred in an image grown by `extent`.
QImage renderShadowImage(QSizeF shapeSize, double radius, int extent, double sigma, double opacity)
{
    const QSize size(int(std::ceil(shapeSize.width())) + 2 * extent, int(std::ceil(shapeSize.height())) + 2 * extent);
    QImage alpha(size, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(EmbossedSurface::continuousRoundedRect(QRectF(QPointF(extent, extent), shapeSize), radius),
                   QColor(0, 0, 0, std::clamp(int(std::lround(opacity * 255)), 0, 255)));
    }
    gaussianBlurAlpha(alpha, sigma);
    ++shadowsBlurred;
    return alpha.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The shadow of a long shape, wide or tall. Blurring is the costly part of a shadow, and a
// live resize asks for a new width at every step, as a newly shown list asks for each of its
// cards' heights; but every column of the blurred image depends only on the columns of the
// shape within the blur's reach (three box passes each way, each pass a line at a time), so
// the columns that far from both corners are all alike, and the ends are the same at every
// length; and so for rows. A long shape is put together from one blurred at the least such
// length: its ends copied, its middle line repeated; the pixels are those a blur at the full
// length gives.
QImage renderStretchedShadowImage(QSize shapeSize, double radius, int extent, double sigma, double opacity,
                                  QCache<QString, QImage>& cache, const QString& keySuffix)
{
    const int reach = 3 * boxRadius(sigma);
    const double half = std::min(shapeSize.width(), shapeSize.height()) / 2.0;
    // Lines of the shape inside its corners (and a pixel of antialiasing) on either side.
    const int corner = int(std::ceil(std::min(1.3 * std::clamp(radius, 0.0, half), half))) + 1;
    const int ends = extent + corner + 2 * reach;  // image lines copied from each end
    const int leastLength = 2 * (corner + 2 * reach) + 1;
    const bool wide = shapeSize.width() > leastLength && shapeSize.height() <= leastLength;
    const bool tall = shapeSize.height() > leastLength && shapeSize.width() <= leastLength;
    if (!wide && !tall)
        return renderShadowImage(QSizeF(shapeSize), radius, extent, sigma, opacity);
    const QSize leastSize = wide ? QSize(leastLength, shapeSize.height()) : QSize(shapeSize.width(), leastLength);
    const QString key = QStringLiteral("least/%1x%2/%3").arg(leastSize.width()).arg(leastSize.height()).arg(keySuffix);
    QImage* least = cache.object(key);
    if (!least) {
        least = new QImage(renderShadowImage(QSizeF(leastSize), radius, extent, sigma, opacity));
        if (!cache.insert(key, least, least->sizeInBytes()))
            return renderShadowImage(QSizeF(shapeSize), radius, extent, sigma, opacity);
        least = cache.object(key);
    }
    // The least image is `ends` lines, the middle line, and `ends` lines again.
    QImage image(shapeSize.width() + 2 * extent, shapeSize.height() + 2 * extent, QImage::Format_ARGB32_Premultiplied);
    if (tall) {
        const qsizetype rowBytes = qsizetype(image.width()) * 4;
        for (int y = 0; y < image.height(); ++y) {
            const int from = y < ends ? y : y >= image.height() - ends ? y - (image.height() - least->height()) : ends;
            std::copy_n(least->constScanLine(from), rowBytes, image.scanLine(y));
        }
        return image;
    }
    for (int y = 0; y < image.height(); ++y) {
        const auto* from = reinterpret_cast<const quint32*>(least->constScanLine(y));
        auto* to = reinterpret_cast<quint32*>(image.scanLine(y));
        std::copy(from, from + ends, to);
        std::fill(to + ends, to + image.width() - ends, from[ends]);
        std::copy(from + ends + 1, from + least->width(), to + image.width() - ends);
    }
    return image;
}

// A surface's image is asked for at every repaint of its widget: its key is compared, not
// formatted.
struct SurfaceKey {
    QSize pixels;
    double cornerRadius;
    QRgba64 fill;
    double devicePixelRatio;

    bool operator==(const SurfaceKey&) const = default;
};

size_t qHash(const SurfaceKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.pixels.width(), key.pixels.height(), key.cornerRadius, quint64(key.fill),
                      key.devicePixelRatio);
}

struct SurfaceCaches {
    // Costs in bytes; a full-window panel is a few megabytes.
    QCache<SurfaceKey, QPixmap> surfaces{24 * 1024 * 1024};
    QCache<QString, QImage> shadows{8 * 1024 * 1024};
};

SurfaceCaches& caches()
{
    static SurfaceCaches instance;
    return instance;
}

}  // namespace

QMargins SurfaceShadow::reach() const
{
    const int extent = blurExtent(blurRadius);
    const auto side = [](double v) { return std::max(0, int(std::ceil(v))); };
    return QMargins(side(extent - offset.x()), side(extent - offset.y()), side(extent + offset.x()),
                    side(extent + offset.y()));
}

SurfaceShadow EmbossedSurface::shadow() const
{
    SurfaceShadow s;
    // A translucent fill casts a shadow as faint as itself, or the shadow would show through.
    s.opacity *= m_fill.alphaF();
    return s;
}

QPainterPath EmbossedSurface::continuousRoundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const double half = std::min(rect.width(), rect.height()) / 2.0;
    const double r = std::clamp(radius, 0.0, half);
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    // Each corner starts 1.3 radii from the vertex so its curvature can build up gradually;
    // where the rect is too small for that the corner tends to a circular arc.
    const double a = std::min(1.3 * r, half);
    const double t = std::clamp((a / r - 1.0) / 0.3, 0.0, 1.0);
    const double c = a * (0.4477 + (0.2615 - 0.4477) * t);
    const double l = rect.left(), tp = rect.top(), rt = rect.right(), b = rect.bottom();
    path.moveTo(l + a, tp);
    path.lineTo(rt - a, tp);
    path.cubicTo(rt - c, tp, rt, tp + c, rt, tp + a);
    path.lineTo(rt, b - a);
    path.cubicTo(rt, b - c, rt - c, b, rt - a, b);
    path.lineTo(l + a, b);
    path.cubicTo(l + c, b, l, b - c, l, b - a);
    path.lineTo(l, tp + a);
    path.cubicTo(l, tp + c, l + c, tp, l + a, tp);
    path.closeSubpath();
    return path;
}

namespace {

// Surfaces above this many device pixels (a section panel, not a card) are painted where
// they are asked to be instead of from an image: each image of that size costs megabytes,
// and what is repainted of them is mostly a small changed figure.
constexpr qint64 largestCachedSurfacePixels = 256 * 1024;

int shadowBlits = 0;
int directShapeFills = 0;
int surfacePaints = 0;

QLinearGradient sheenOver(const QRectF& rect)
{
    QLinearGradient sheen(rect.topLeft(), rect.bottomRight());
    sheen.setColorAt(0.0, QColor::fromRgbF(1, 1, 1, 0.055f));
    sheen.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0));
    sheen.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, 0.045f));
    return sheen;
}

void paintFillAndSheen(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& fill)
{
    const QPainterPath path = EmbossedSurface::continuousRoundedRect(rect, cornerRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, fill);
    painter.fillPath(path, sheenOver(rect));
    painter.restore();
}

// A large surface where a paint event asks for it. A figure that changes repaints a small
// part in the middle of its section's panel; rasterizing the panel's whole rounded outline
// for it costs more than the part. Where the shape covers whole pixels the fill and sheen are
// plain rectangles, blended there exactly as the outline's fill blends them; only what the
// event asks for near the corners and edges goes through the outline. Whole-pixel device
// positions only: elsewhere the rectangles' edges would be blended twice where they meet.
void paintFillAndSheenWhere(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& fill,
                            const QRegion& dirty)
{
    const QRect aligned = rect.toRect();
    if (!GradientPatches::onWholePixels(painter) || QRectF(aligned) != rect) {
        ++directShapeFills;
        paintFillAndSheen(painter, rect, cornerRadius, fill);
        return;
    }
    // The rows between the corners, edge to edge (the straight edges lie on pixel boundaries):
    // a row through a corner is filled from where the curve leaves it, and its sheen blended
    // from there, as the outline's fill does.
    const int corner = EmbossedSurface::cornerReach(cornerRadius);
    const QRegion plain = dirty & aligned.adjusted(0, corner, 0, -corner);
    const QBrush sheen(sheenOver(rect));
    for (const QRect& part : plain) {
        painter.fillRect(part, fill);
        GradientPatches::fill(painter, part, sheen);
    }
    const QRegion edges = (dirty & aligned) - plain;
    if (edges.isEmpty())
        return;
    painter.save();
    painter.setClipRegion(edges, Qt::IntersectClip);
    ++directShapeFills;
    paintFillAndSheen(painter, rect, cornerRadius, fill);
    painter.restore();
}

}  // namespace

int EmbossedSurface::cornerReach(double radius) { return int(std::ceil(1.3 * std::max(0.0, radius))) + 1; }

QRegion EmbossedSurface::plainInterior(const QRect& rect, double radius)
{
    const int corner = cornerReach(radius);
    return QRegion(rect.adjusted(corner, 1, -corner, -1)) + QRegion(rect.adjusted(1, corner, -1, -corner));
}

void EmbossedSurface::paint(QPainter& painter, const QRectF& rect, const QRegion* dirty) const
{
    if (rect.isEmpty())
        return;
    ++surfacePaints;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(int(std::ceil(rect.width() * dpr)), int(std::ceil(rect.height() * dpr)));
    if (qint64(pixels.width()) * pixels.height() > largestCachedSurfacePixels) {
        if (dirty) {
            paintFillAndSheenWhere(painter, rect, m_cornerRadius, m_fill, *dirty);
        } else {
            ++directShapeFills;
            paintFillAndSheen(painter, rect, m_cornerRadius, m_fill);
        }
        return;
    }
    const SurfaceKey key{pixels, m_cornerRadius, m_fill.rgba64(), dpr};
    auto& cache = caches().surfaces;
    QPixmap* cached = cache.object(key);
    if (!cached) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.scale(dpr, dpr);
            paintFillAndSheen(p, QRectF(QPointF(0, 0), rect.size()), m_cornerRadius, m_fill);
        }
        auto* pixmap = new QPixmap(QPixmap::fromImage(std::move(image)));
        pixmap->setDevicePixelRatio(dpr);
        const qsizetype cost = qsizetype(pixels.width()) * pixels.height() * 4;
        if (!cache.insert(key, pixmap, cost)) {
            ++directShapeFills;
            paintFillAndSheen(painter, rect, m_cornerRadius, m_fill);
            return;
        }
        cached = cache.object(key);
    }
    painter.drawPixmap(rect.topLeft(), *cached);
}

void EmbossedSurface::paintShadow(QPainter& painter, const QRectF& rect) const
{
    paintShadow(painter, rect, m_cornerRadius, shadow());
}

void EmbossedSurface::paintShadow(QPainter& painter, const QRectF& rect, double cornerRadius,
                                  const SurfaceShadow& shadow, const QRegion* within)
{
    if (rect.isEmpty() || shadow.opacity <= 0.002)
        return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double radius = std::clamp(cornerRadius, 0.0, std::min(rect.width(), rect.height()) / 2.0);
    const int extent = blurExtent(shadow.blurRadius);
    const int extentPx = int(std::ceil(extent * dpr));
    const double sigmaPx = sigmaOf(shadow.blurRadius) * dpr;
    const QRectF target = rect.translated(shadow.offset).adjusted(-extent, -extent, extent, extent);
    painter.save();
    const auto restore = qScopeGuard([&] { painter.restore(); });
    // The stretched parts span a whole edge, or the whole surface, where a repaint mostly shows
    // a small part of them: with `within`, nothing is blended outside it. Each rectangle of it
    // is a clip of its own: a clip region of many rectangles costs the blits more than it saves.
    const auto blit = [&](const QRectF& to, const QImage& image, const QRectF& from) {
        if (to.isEmpty())
            return;
        if (!within) {
            painter.drawImage(to, image, from);
            ++shadowBlits;
            return;
        }
        const QRegion shown = *within & to.toAlignedRect();
        for (const QRect& part : shown) {
            painter.save();
            painter.setClipRect(part, Qt::IntersectClip);
            painter.drawImage(to, image, from);
            painter.restore();
        }
        shadowBlits += shown.isEmpty() ? 0 : 1;
    };

    // A shadow is the same along its straight edges, so one image per corner radius serves
    // every size: its corners are kept and its middle row and column are stretched.
    const int radiusPx = int(std::ceil(radius * dpr));
    const int tile = radiusPx + 2 * extentPx;
    const bool sliceable = target.width() * dpr >= 2 * tile + 1 && target.height() * dpr >= 2 * tile + 1;
    auto& cache = caches().shadows;
    if (!sliceable) {
        const QSize pixels(int(std::ceil(rect.width() * dpr)), int(std::ceil(rect.height() * dpr)));
        const QString key = QStringLiteral("whole/%1x%2/%3/%4/%5/%6")
                                .arg(pixels.width())
                                .arg(pixels.height())
                                .arg(radius)
                                .arg(shadow.opacity)
                                .arg(shadow.blurRadius)
                                .arg(dpr);
        QImage* image = cache.object(key);
        if (!image) {
            const QString shape = QStringLiteral("%1/%2/%3/%4").arg(radius).arg(shadow.opacity).arg(shadow.blurRadius).arg(dpr);
            image = new QImage(
                renderStretchedShadowImage(pixels, radius * dpr, extentPx, sigmaPx, shadow.opacity, cache, shape));
            const qsizetype cost = image->sizeInBytes();
            if (!cache.insert(key, image, cost))
                return;
            image = cache.object(key);
        }
        blit(QRectF(target.topLeft(), QSizeF(image->size()) / dpr), *image, QRectF(image->rect()));
        return;
    }

    const QString key =
        QStringLiteral("slice/%1/%2/%3/%4").arg(radiusPx).arg(shadow.opacity).arg(shadow.blurRadius).arg(dpr);
    QImage* image = cache.object(key);
    if (!image) {
        const double shape = 2 * (radiusPx + extentPx) + 1;
        image = new QImage(renderShadowImage(QSizeF(shape, shape), radius * dpr, extentPx, sigmaPx, shadow.opacity));
        const qsizetype cost = image->sizeInBytes();
        if (!cache.insert(key, image, cost))
            return;
        image = cache.object(key);
    }
    const double t = tile / dpr;  // corner size in points
    const double xs[4] = {target.left(), target.left() + t, target.right() - t, target.right()};
    const double ys[4] = {target.top(), target.top() + t, target.bottom() - t, target.bottom()};
    const int sx[4] = {0, tile, tile + 1, image->width()};
    const int sy[4] = {0, tile, tile + 1, image->height()};
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            blit(QRectF(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1])), *image,
                 QRectF(QPointF(sx[col], sy[row]), QPointF(sx[col + 1], sy[row + 1])));
        }
    }
}

QImage EmbossedSurface::directShadowImage(QSize shapePixels, double cornerRadius, const SurfaceShadow& shadow)
{
    return renderShadowImage(QSizeF(shapePixels), cornerRadius, blurExtent(shadow.blurRadius), sigmaOf(shadow.blurRadius),
                             shadow.opacity);
}

void EmbossedSurface::clearCaches()
{
    caches().surfaces.clear();
    caches().shadows.clear();
}

int EmbossedSurface::shadowBlitCount() { return shadowBlits; }
int EmbossedSurface::blurredShadowCount() { return shadowsBlurred; }
int EmbossedSurface::cachedSurfaceCount() { return int(caches().surfaces.count()); }
int EmbossedSurface::cachedShadowCount() { return int(caches().shadows.count()); }
int EmbossedSurface::directShapeFillCount() { return directShapeFills; }
int EmbossedSurface::paintCount() { return surfacePaints; }

}  // namespace tarvel
