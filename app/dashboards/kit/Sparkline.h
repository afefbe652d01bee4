#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <QSizeF>
#include <QWidget>

#include <vector>

namespace tarvel {

// A small line chart of a series, oldest value at the left: the largest value touches the
// top edge and the smallest the bottom, with a faint fill below the line.
class Sparkline : public QWidget {
    Q_OBJECT
public:
    Sparkline(std::vector<double> values, const QColor& tint, QWidget* parent = nullptr);

    void setValues(std::vector<double> values);
    const std::vector<double>& values() const { return m_values; }
    void setTint(const QColor& tint);

    // Where each value lies in a box of the given size; a span below 0.01 counts as 0.01,
    // so a nearly flat series stays flat along the bottom instead of filling the box.
    static QPolygonF points(const std::vector<double>& values, const QSizeF& size);
    // The line through the points and the closed area under it, down to the bottom edge.
    static QPainterPath linePath(const QPolygonF& points);
    static QPainterPath areaPath(const QPolygonF& points, const QSizeF& size);

    // Draws the line of a series and then the faint fill below it into a box at the origin.
    static void paintLine(QPainter& painter, const std::vector<double>& values, const QSizeF& size, const QColor& tint);
    static void paintArea(QPainter& painter, const std::vector<double>& values, const QSizeF& size, const QColor& tint);
    // The line alone, as the chart keeps it: what paintLine draws into a transparent image of
    // `size` at the pixel ratio.
    static QImage lineImage(const std::vector<double>& values, const QSize& size, qreal devicePixelRatio,
                            const QColor& tint);

    // How many times a sparkline has drawn its line since the program started; a repaint of
    // unchanged values, size and tint blits the drawing it kept and adds none.
    static int drawnCount();

    QSize sizeHint() const override { return QSize(120, 50); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The antialiased line with its round joins costs far more than a blit, and a chart is
    // repainted whenever anything above or below it is, so it is drawn once for each new set
    // of values. Line and fill are kept as two layers and blitted in the order they were drawn
    // in, so each pixel blends exactly as it would painted directly. A change of values or
    // tint drops them; a new size or pixel ratio draws them again.
    struct Drawing {
        QImage line;
        QImage area;
        QSize size;
        qreal devicePixelRatio = 0;
    };

    std::vector<double> m_values;
    QColor m_tint;
    Drawing m_drawing;
};

}  // namespace tarvel
