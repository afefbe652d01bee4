#pragma once

#include <QPixmap>

class QPaintEvent;
class QWidget;

namespace tarvel {

// The window background both dashboards stand on: the base colour with a faint glow from
// the top-trailing corner. Drawn once per size and pixel ratio, since the dashboards repaint
// every few seconds.
class DashboardBackground {
public:
    // Paints the part of `widget` that the event asks for.
    void paint(QWidget& widget, const QPaintEvent& event);
    // Forgets the drawn image, after a resize.
    void invalidate() { m_pixmap = QPixmap(); }

private:
    const QPixmap& pixmap(const QWidget& widget);

    QPixmap m_pixmap;
};

}  // namespace tarvel
