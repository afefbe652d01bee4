/*
 * Turns a series into a chart in stages: points scales the values into a box, linePath and
 * areaPath join those points, and paintLine and paintArea stroke and fill the result. The widget
 * keeps both results as images in m_drawing and copies them to the screen until they no longer
 * fit. A setter that really changes something empties m_drawing and asks for a repaint, and the
 * next paintEvent draws afresh.
 */
#include "app/dashboards/kit/Sparkline.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tarvel {

Sparkline::Sparkline(std::vector<double> values, const QColor& tint, QWidget* parent)
    : QWidget(parent), m_values(std::move(values)), m_tint(tint)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

namespace {

// Equal series, where a value that is not a number equals another such value (it is drawn
// the same), so a series with a gap is not new at every refresh.
bool sameSeries(const std::vector<double>& a, const std::vector<double>& b)
{
    // The form with both end iterators also compares the lengths, so a series that only grew by
    // one value counts as changed.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); });
}

}  // namespace

void Sparkline::setValues(std::vector<double> values)
{
    if (sameSeries(values, m_values))
        return;
    m_values = std::move(values);
    // An empty drawing has a null line image, which is what makes the next paintEvent draw again.
    m_drawing = {};
    update();
}

void Sparkline::setTint(const QColor& tint)
{
    // Set again with every refresh of its card; a paint costs far more than the comparison.
    if (tint == m_tint)
        return;
    m_tint = tint;
    m_drawing = {};
    update();
}

// In a box of 100 by 50 the values 2, 4, 3 have lo 2, span 2 and step 2, and land at (0, 50), (50,
// 0) and (100, 25); y is turned over because it grows downward. If no value is finite, lo stays 0
// and the points all lie on the bottom edge.
QPolygonF Sparkline::points(const std::vector<double>& values, const QSizeF& size)
{
    QPolygonF result;
    if (values.empty())
        return result;
    // Values that are not numbers take no part in the scale and are drawn at the bottom.
    double lo = 0;
    double hi = 0;
    bool first = true;
    for (double v : values) {
        if (!std::isfinite(v))
            continue;
        lo = first ? v : std::min(lo, v);
        hi = first ? v : std::max(hi, v);
        first = false;
    }
    double span = hi - lo;
    if (span <= 0.01)
        span = 0.01;
    // There is one gap fewer than there are values; the minimum of 1 keeps a single value from
    // dividing by zero and puts it at x = 0.
    const double step = std::max<double>(double(values.size()) - 1, 1);
    result.reserve(qsizetype(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        const double v = std::isfinite(values[i]) ? values[i] : lo;
        result << QPointF(size.width() * double(i) / step, size.height() * (1 - (v - lo) / span));
    }
    return result;
}

QPainterPath Sparkline::linePath(const QPolygonF& points)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    return path;
}

QPainterPath Sparkline::areaPath(const QPolygonF& points, const QSizeF& size)
{
    QPainterPath path;
    path.moveTo(0, size.height());
    for (const QPointF& p : points)
        path.lineTo(p);
    path.lineTo(size.width(), size.height());
    path.closeSubpath();
    return path;
}

namespace {

int linesDrawn = 0;

}  // namespace

int Sparkline::drawnCount() { return linesDrawn; }

namespace {

QPen linePen(const QColor& tint)
{
    return QPen(tint, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
}

}  // namespace

void Sparkline::paintLine(QPainter& painter, const std::vector<double>& values, const QSizeF& size, const QColor& tint)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(linePath(points(values, size)), linePen(tint));
}

QImage Sparkline::lineImage(const std::vector<double>& values, const QSize& size, qreal devicePixelRatio,
                            const QColor& tint)
{
    // Rounded up so that a fractional ratio cuts nothing off: 120 by 50 at 1.25 gives 150 by 63
    // pixels. The image carries the ratio, so paintLine still works in widget units.
    const QSize pixels(int(std::ceil(size.width() * devicePixelRatio)), int(std::ceil(size.height() * devicePixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintLine(painter, values, QSizeF(size), tint);
    return image;
}

void Sparkline::paintArea(QPainter& painter, const std::vector<double>& values, const QSizeF& size, const QColor& tint)
{
    const QPolygonF pts = points(values, size);
    if (pts.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, size.height());
    QColor top = tint;
    // Scaled by the tint's own opacity: an opaque tint starts at 0.18, a half transparent one at
    // 0.09.
    top.setAlphaF(0.18f * tint.alphaF());
    QColor bottom = tint;
    bottom.setAlphaF(0);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillPath(areaPath(pts, size), gradient);
}

void Sparkline::paintEvent(QPaintEvent*)
{
    if (m_values.empty())
        return;
    const qreal dpr = devicePixelRatioF();
    Drawing& d = m_drawing;
    if (d.line.isNull() || d.size != size() || d.devicePixelRatio != dpr) {
        d.line = lineImage(m_values, size(), dpr, m_tint);
        d.area = QImage(d.line.size(), QImage::Format_ARGB32_Premultiplied);
        d.area.setDevicePixelRatio(dpr);
        d.area.fill(Qt::transparent);
        QPainter areaPainter(&d.area);
        paintArea(areaPainter, m_values, QSizeF(size()), m_tint);
        d.size = size();
        d.devicePixelRatio = dpr;
        ++linesDrawn;
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), d.line);
    painter.drawImage(QPointF(0, 0), d.area);
}

}  // namespace tarvel
