#pragma once

#include <QRect>

class QBrush;
class QPainter;

namespace tarvel {

// Gradient fills of the small parts of the window a refresh repaints every couple of
// seconds, kept as images. The window's glow and a large panel's sheen are evaluated pixel by
// pixel, many times the cost of copying the pixels they give; a refresh repaints the same few
// figures at the same places, so their part of the gradient is computed once and then blitted.
// A kept part holds the gradient blended onto nothing, which is the gradient's own
// premultiplied colour, so blitting it blends each pixel exactly as filling there does.
class GradientPatches {
public:
    // Fills `area` with `brush`, as painter.fillRect(area, brush) does, from a kept image where
    // the painter maps whole pixels one to one and the area is small. A part is kept for the
    // whole brush (its kind, geometry, colour stops and transform) and the area, so another
    // gradient or the same one in other colours is computed anew.
    static void fill(QPainter& painter, const QRect& area, const QBrush& brush);

    // Whether the painter maps whole logical pixels one to one onto whole device pixels: a
    // fill there covers exactly the pixels of its rectangle.
    static bool onWholePixels(const QPainter& painter);

    // How many parts have been computed into an image since the program started.
    static int keptCount();
    static void clear();
};

}  // namespace tarvel
