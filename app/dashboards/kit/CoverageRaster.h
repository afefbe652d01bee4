#pragma once

#include <QColor>
#include <QSize>

#include <vector>

class QImage;
class QPainterPath;
class QPointF;
class QTransform;

namespace tarvel {

// Fills outlines into an image with antialiasing the way QPainter's raster engine does: each
// pixel is covered by the share of its area that lies inside (nonzero winding, summed over the
// outline's edges and capped at full), and the colour is blended over a transparent image with
// that share. The engine finds the same shares through sorted cells in bands; summing each
// edge's signed area into a buffer and adding it up along the rows costs a fraction of that for
// a small chart line, which is drawn anew at every refresh. The two agree within one level of
// 255 per pixel.
class CoverageRaster {
public:
    explicit CoverageRaster(QSize pixels);

    // Adds the edges of a closed outline, mapped by the transform; curves become short lines.
    void addOutline(const QPainterPath& outline, const QTransform& transform);

    // Writes the colour, scaled by each pixel's coverage, into an ARGB32 premultiplied image of
    // the raster's size that holds nothing yet.
    void paintInto(QImage& image, const QColor& color) const;

private:
    void addLine(QPointF from, QPointF to);
    // One piece of an edge within a row, of height dy (negative going up), between the left
    // and right borders, or reaching beyond them.
    void addRowPiece(int row, double x0, double x1, double dy);
    void addClippedRowPiece(int row, double x0, double x1, double dy);

    QSize m_size;
    // A row is one pixel wider than the image: an edge at the right border leaves its area in
    // the extra cell, where nothing reads it.
    int m_stride;
    std::vector<float> m_area;
    // Per row, the cells an edge reached, from the first to one past the last: left of them the
    // sum is nothing and right of them it is back to nothing, so the rest of the row is skipped.
    struct Reach {
        int first;
        int end;
    };
    std::vector<Reach> m_reach;
};

}  // namespace tarvel
