#pragma once

#include <QColor>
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

    QSize sizeHint() const override { return QSize(120, 50); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> m_values;
    QColor m_tint;
};

}  // namespace tarvel
