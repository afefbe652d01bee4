#include "app/dashboards/kit/CoverageRaster.h"

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>

namespace tarvel {

CoverageRaster::CoverageRaster(QSize pixels)
    : m_size(pixels.expandedTo(QSize(0, 0))),
      m_stride(m_size.width() + 2),
      m_area(size_t(m_stride) * size_t(m_size.height()), 0.0f),
      m_reach(size_t(m_size.height()), Reach{m_stride, 0})
{
}

namespace {

struct Cubic {
    QPointF a, b, c, d;

    // The two halves, by de Casteljau.
    std::pair<Cubic, Cubic> split() const
    {
        const QPointF ab = (a + b) / 2, bc = (b + c) / 2, cd = (c + d) / 2;
        const QPointF abc = (ab + bc) / 2, bcd = (bc + cd) / 2, middle = (abc + bcd) / 2;
        return {{a, ab, abc, middle}, {middle, bcd, cd, d}};
    }

    // How far the control points stray from the chord, against the chord's length; a short
    // curve (the round joins of a thin pen) by its control points' distance from its start.
    bool flatEnough(double threshold) const
    {
        const double dx = d.x() - a.x();
        const double dy = d.y() - a.y();
        double length = std::abs(dx) + std::abs(dy);
        double stray = 0;
        if (length > 1) {
            stray = std::abs(dx * (a.y() - b.y()) - dy * (a.x() - b.x())) +
                    std::abs(dx * (a.y() - c.y()) - dy * (a.x() - c.x()));
        } else {
            stray = std::abs(a.x() - b.x()) + std::abs(a.y() - b.y()) + std::abs(a.x() - c.x()) +
                    std::abs(a.y() - c.y());
            length = 1;
        }
        return stray < threshold * length;
    }
};

// Curves become lines where the engine would make them lines: halved, before the transform,
// until flat within a quarter of a pixel after it, at most nine times, so the arcs of round
// joins have the engine's corners.
constexpr double flatness = 0.25;
constexpr int deepestSplit = 9;

template <typename Line>
void flatten(const Cubic& curve, double threshold, Line line)
{
    struct Pending {
        Cubic curve;
        int splitsLeft;
    };
    Pending stack[deepestSplit + 1];
    int top = 0;
    stack[0] = {curve, deepestSplit};
    QPointF from = curve.a;
    while (top >= 0) {
        Pending& p = stack[top];
        if (p.splitsLeft == 0 || p.curve.flatEnough(threshold)) {
            line(from, p.curve.d);
            from = p.curve.d;
            --top;
        } else {
            const auto [first, second] = p.curve.split();
            const int splitsLeft = p.splitsLeft - 1;
            stack[top] = {second, splitsLeft};
            stack[++top] = {first, splitsLeft};
        }
    }
}

}  // namespace

void CoverageRaster::addOutline(const QPainterPath& outline, const QTransform& transform)
{
    const double scale = std::sqrt(std::abs(transform.determinant()));
    const double threshold = scale > 0 ? flatness / scale : flatness;
    QPointF start;
    QPointF last;  // both before the transform
    bool open = false;
    const auto line = [&](QPointF from, QPointF to) { addLine(transform.map(from), transform.map(to)); };
    for (int i = 0; i < outline.elementCount(); ++i) {
        const QPainterPath::Element e = outline.elementAt(i);
        const QPointF p(e.x, e.y);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // A filled outline closes every subpath.
            if (open)
                line(last, start);
            start = last = p;
            open = true;
            break;
        case QPainterPath::LineToElement:
            line(last, p);
            last = p;
            break;
        case QPainterPath::CurveToElement: {
            if (i + 2 >= outline.elementCount())
                return;
            const QPointF c2 = outline.elementAt(i + 1);
            const QPointF end = outline.elementAt(i + 2);
            flatten(Cubic{last, p, c2, end}, threshold, line);
            last = end;
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    if (open)
        line(last, start);
}

namespace {

// The engine places every point on a grid of 1/64 pixel before it fills.
QPointF onGrid(QPointF p)
{
    return QPointF(qRound(p.x() * 64) / 64.0, qRound(p.y() * 64) / 64.0);
}

}  // namespace

void CoverageRaster::addLine(QPointF from, QPointF to)
{
    from = onGrid(from);
    to = onGrid(to);
    if (from.y() == to.y())
        return;
    // Area is counted positive for edges going down and negative for edges going up; the
    // winding rule takes the size of the sum.
    double direction = 1;
    if (from.y() > to.y()) {
        std::swap(from, to);
        direction = -1;
    }
    const double top = std::max(from.y(), 0.0);
    const double bottom = std::min(to.y(), double(m_size.height()));
    if (top >= bottom)
        return;
    const double slope = (to.x() - from.x()) / (to.y() - from.y());
    const double width = m_size.width();
    const bool inside = std::min(from.x(), to.x()) >= 0 && std::max(from.x(), to.x()) <= width;
    double y0 = top;
    double x0 = from.x() + (top - from.y()) * slope;
    for (int row = int(std::floor(top)); y0 < bottom; ++row) {
        const double y1 = std::min(bottom, double(row + 1));
        const double x1 = from.x() + (y1 - from.y()) * slope;
        if (inside)
            addRowPiece(row, x0, x1, (y1 - y0) * direction);
        else
            addClippedRowPiece(row, x0, x1, (y1 - y0) * direction);
        x0 = x1;
        y0 = y1;
    }
}

void CoverageRaster::addClippedRowPiece(int row, double x0, double x1, double dy)
{
    // Split where the piece crosses the left or right border, so the part beyond it can be
    // laid along the border: left of the image it still covers every pixel of the row to its
    // right; right of it, none.
    const double width = m_size.width();
    for (const double border : x0 <= x1 ? std::array{0.0, width} : std::array{width, 0.0}) {
        if ((x0 < border) != (x1 < border)) {
            const double share = (border - x0) / (x1 - x0);
            addRowPiece(row, std::clamp(x0, 0.0, width), border, dy * share);
            dy -= dy * share;
            x0 = border;
        }
    }
    addRowPiece(row, std::clamp(x0, 0.0, width), std::clamp(x1, 0.0, width), dy);
}

void CoverageRaster::addRowPiece(int row, double x0, double x1, double dy)
{
    if (dy == 0)
        return;
    float* area = m_area.data() + size_t(row) * size_t(m_stride);
    const double left = std::min(x0, x1);
    const double right = std::max(x0, x1);
    const double leftFloor = std::floor(left);
    const int first = int(leftFloor);
    const int last = int(std::ceil(right));
    Reach& reach = m_reach[size_t(row)];
    reach.first = std::min(reach.first, first);
    reach.end = std::max(reach.end, last + 1);
    if (last <= first + 1) {
        // Within one pixel: the pixel gets the part of the height left of the piece's middle,
        // the next one the rest.
        const double middle = 0.5 * (x0 + x1) - leftFloor;
        area[first] += float(dy * (1 - middle));
        area[first + 1] += float(dy * middle);
        return;
    }
    // Across several pixels: the area under the piece in each, as a ramp.
    const double perPixel = 1 / (right - left);
    const double leftPart = left - leftFloor;
    const double firstArea = 0.5 * perPixel * (1 - leftPart) * (1 - leftPart);
    const double rightPart = right - std::ceil(right) + 1;
    const double lastArea = 0.5 * perPixel * rightPart * rightPart;
    area[first] += float(dy * firstArea);
    if (last == first + 2) {
        area[first + 1] += float(dy * (1 - firstArea - lastArea));
    } else {
        const double secondArea = perPixel * (1.5 - leftPart);
        area[first + 1] += float(dy * (secondArea - firstArea));
        for (int x = first + 2; x < last - 1; ++x)
            area[x] += float(dy * perPixel);
        const double beforeLast = secondArea + (last - first - 3) * perPixel;
        area[last - 1] += float(dy * (1 - beforeLast - lastArea));
    }
    area[last] += float(dy * lastArea);
}

void CoverageRaster::paintInto(QImage& image, const QColor& color) const
{
    const QRgb premultiplied = qPremultiply(color.rgba());
    const int width = std::min(m_size.width(), image.width());
    const int height = std::min(m_size.height(), image.height());
    for (int y = 0; y < height; ++y) {
        const float* area = m_area.data() + size_t(y) * size_t(m_stride);
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        float sum = 0;
        const Reach reach = m_reach[size_t(y)];
        for (int x = reach.first, end = std::min(reach.end, width); x < end; ++x) {
            sum += area[x];
            const uint coverage = std::min(255u, uint(std::fabs(sum) * 256 + 0.5f));
            if (coverage == 0)
                continue;
            // The raster engine's blend of a colour at a coverage over nothing.
            uint rb = (premultiplied & 0xff00ff) * coverage;
            rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
            uint ag = ((premultiplied >> 8) & 0xff00ff) * coverage;
            ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
            pixels[x] = ag | rb;
        }
    }
}

}  // namespace tarvel
