#pragma once

class QPaintEvent;
class QWidget;

namespace tarvel {

// The window background both dashboards stand on: the base colour with a faint glow from
// the top-trailing corner. Painted where a paint event asks and nowhere else: most repaints
// are a figure or a chart, and a whole-window image of it would cost more memory than the
// few pixels it saves painting. Nor beneath the opaque surfaces standing on it, which paint
// over it in the same pass.
class DashboardBackground {
public:
    // Paints the part of `widget` that the event asks for.
    static void paint(QWidget& widget, const QPaintEvent& event);

    // How many rectangles of background have been painted since the program started.
    static int paintedAreaCount();
};

}  // namespace tarvel
