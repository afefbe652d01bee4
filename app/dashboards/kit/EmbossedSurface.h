#pragma once

#include <QColor>
#include <QMargins>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;
class QRegion;

namespace tarvel {

// A soft drop shadow: black at `opacity`, blurred by `blurRadius` (the reach of the blur, about
// two standard deviations of a Gaussian) and moved by `offset`.
struct SurfaceShadow {
    double opacity = 0.24;
    double blurRadius = 15;
    QPointF offset{0, 8};

    // How far the shadow reaches beyond the shape on each edge (whole pixels, never negative).
    QMargins reach() const;
};

// The raised rounded surface behind panels, pills, rows and buttons: a fill with continuous
// corners, a faint diagonal light-to-dark sheen over it and a soft shadow below. Painting is
// cheap to repeat: the fill with its sheen is rendered once per size and the shadow once per
// corner radius (stretched to any size), both kept in process-wide caches, because the
// dashboards repaint every couple of seconds.
class EmbossedSurface {
public:
    EmbossedSurface(double cornerRadius, QColor fill) : m_cornerRadius(cornerRadius), m_fill(fill) {}

    double cornerRadius() const { return m_cornerRadius; }
    const QColor& fill() const { return m_fill; }

    // The shadow this surface casts: the kit's standard one, fainter under a translucent fill.
    SurfaceShadow shadow() const;

    // Fill and sheen inside `rect`. With `dirty` (the part a paint event asks for, in the
    // painter's coordinates), a surface too large to keep as an image is painted only there.
    void paint(QPainter& painter, const QRectF& rect, const QRegion* dirty = nullptr) const;
    // The shadow of a surface at `rect`; it reaches shadow().reach() beyond the rect, so callers
    // paint it first, where that room exists (EmbossedShadowEffect makes the room for widgets).
    void paintShadow(QPainter& painter, const QRectF& rect) const;

    // A rounded rectangle whose corners ease into the straight edges (curvature grows smoothly
    // instead of jumping as with circular arcs). The radius is clamped to fit the rect.
    static QPainterPath continuousRoundedRect(const QRectF& rect, double radius);
    // How far from a vertex such a corner reaches, in whole pixels with one of antialiasing:
    // it starts 1.3 radii from the vertex.
    static int cornerReach(double radius);
    // Where such a shape at a whole-pixel `rect` covers whole pixels: the rect without its
    // corners and without a pixel of edge.
    static QRegion plainInterior(const QRect& rect, double radius);
    // The shadow of a continuous rounded rect at `rect`, from the shared cache. With `within`,
    // only the parts of the shadow that reach into it are drawn (the rest is left as it is).
    static void paintShadow(QPainter& painter, const QRectF& rect, double cornerRadius, const SurfaceShadow& shadow,
                            const QRegion* within = nullptr);

    // The shadow of a shape blurred whole, never pieced together from a cached one: what the
    // painted shadow of a shape that size at device pixel ratio 1 must equal, pixel for pixel.
    static QImage directShadowImage(QSize shapePixels, double cornerRadius, const SurfaceShadow& shadow);

    // Drops every cached image (tests measure the caches from empty).
    static void clearCaches();
    // How many parts of shadow images have been blitted, and how many shadow images blurred,
    // since the program started.
    static int shadowBlitCount();
    static int blurredShadowCount();
    // How many images the caches hold, fill images and shadow images.
    static int cachedSurfaceCount();
    static int cachedShadowCount();
    // How many times a surface's rounded shape has been filled straight into a paint (not
    // into a kept image) since the program started.
    static int directShapeFillCount();
    // How many times surfaces have been painted, from a kept image or straight, since the
    // program started.
    static int paintCount();

private:
    double m_cornerRadius;
    QColor m_fill;
};

}  // namespace tarvel
