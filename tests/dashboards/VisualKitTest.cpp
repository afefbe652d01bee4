/*
 * Checks the drawing kit by rendering it into images and comparing pixels, and by reading the
 * counters that the kit keeps of its blurs, blits, fills and kept drawings. The usual pattern is
 * to paint something by the short cut under test, paint the same thing directly as a reference,
 * and demand no differing pixel, while a counter shows that the short cut was really taken. Those
 * counters and caches are shared by the whole process, so tests clear them or compare readings
 * from before and after. Widgets need the application first, which the scene structs secure by the
 * order of their members.
 */
#include "app/dashboards/kit/CircularGauge.h"
#include "app/dashboards/kit/DashboardBackground.h"
#include "app/dashboards/kit/EmbossedIconButtonStyle.h"
#include "app/dashboards/kit/EmbossedPanel.h"
#include "app/dashboards/kit/EmbossedShadowEffect.h"
#include "app/dashboards/kit/EmbossedSurface.h"
#include "app/dashboards/kit/EmbossedSurfaceWidget.h"
#include "app/dashboards/kit/GradientPatches.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/RaisedActionIcon.h"
#include "app/dashboards/kit/SectionShadows.h"
#include "app/dashboards/kit/Sparkline.h"
#include "app/dashboards/kit/Symbols.h"
#include "app/dashboards/parent/MetricCard.h"
#include "platform/UserDefaults.h"
#include "tests/dashboards/WidgetTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QPainter>
#include <QRadialGradient>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace tarvel {
namespace {

using test::differingPixels;
using test::widgetApplication;

// Relative luminance of an opaque colour, for contrast against the base.
double luminance(const QColor& c)
{
    // Undoes the sRGB curve of one channel: a straight line near black, a power curve above it.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Symmetric in its arguments, since the lighter one always goes on top. It runs from 1 for equal
// colours to 21 for black and white, (1 + 0.05) / (0 + 0.05); the 0.05 also keeps black from
// dividing by zero.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// An opaque card for a chart or panel to stand on.
class CardStandIn : public QWidget {
public:
    explicit CardStandIn(QColor colour) : m_colour(colour) {}

protected:
    // Covers the whole rect without smoothing, so a reference image can be made with one plain
    // fillRect of the same colour.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

TEST(MonitorPalette, TextStepsDownInContrastAndStatusesDiffer)
{
    const QColor base = MonitorPalette::base();
    // The steps are compared by contrast with the base rather than by lightness, so the order
    // would hold on a light palette as well as on a dark one.
    EXPECT_GT(contrast(MonitorPalette::primaryText(), base), contrast(MonitorPalette::secondaryText(), base));
    EXPECT_GT(contrast(MonitorPalette::secondaryText(), base), contrast(MonitorPalette::tertiaryText(), base));
    EXPECT_GT(contrast(MonitorPalette::tertiaryText(), base), 1.5);

    const QColor statuses[] = {MonitorPalette::normal(), MonitorPalette::warning(), MonitorPalette::critical()};
    for (const QColor& status : statuses)
        EXPECT_GT(contrast(status, base), 3) << status.name().toStdString();
    // Telling the statuses apart must not rest on lightness alone. A grey has the hue -1, so at
    // most one of the three could be a grey.
    EXPECT_NE(statuses[0].hue(), statuses[1].hue());
    EXPECT_NE(statuses[1].hue(), statuses[2].hue());
    EXPECT_NE(statuses[0].hue(), statuses[2].hue());

    // Built once: every call hands out the same constant.
    EXPECT_EQ(&MonitorPalette::base(), &MonitorPalette::base());
}

// The colour `over` composed on an opaque `under`.
QColor composed(const QColor& over, const QColor& under)
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(under);
    // The painter is a temporary that ends with this statement, so the pixel below is read from a
    // finished image.
    QPainter(&image).fillRect(0, 0, 1, 1, over);
    return image.pixelColor(0, 0);
}

TEST(MonitorPalette, TranslucentColoursLetTheBaseShowThrough)
{
    widgetApplication();
    const QColor base = MonitorPalette::base();
    const QColor selected = composed(MonitorPalette::selection(), base);
    // The opaque colour that the selection should nearly give once laid on the base. It has to
    // come within 2 levels in red and blue and yet not be equal, since an exact match would mean
    // that nothing of the base shows through.
    const QColor opaqueSelection = MonitorPalette::rgb(0.2, 0.31, 0.41);
    EXPECT_NE(selected.rgb(), opaqueSelection.rgb());
    EXPECT_LE(std::abs(selected.red() - opaqueSelection.red()), 2);
    EXPECT_LE(std::abs(selected.blue() - opaqueSelection.blue()), 2);

    const QColor subtle = composed(MonitorPalette::subtleFill(), base);
    // The fill must lighten the base, but by no more than 9 of 255 levels in red.
    EXPECT_GT(subtle.red(), base.red());
    EXPECT_LE(subtle.red() - base.red(), 9);
}

TEST(EmbossedSurface, ContinuousCornersStayInsideAndEaseIntoTheEdges)
{
    const QRectF rect(10, 20, 200, 100);
    const QPainterPath path = EmbossedSurface::continuousRoundedRect(rect, 20);
    // The hundredth of slack allows for rounding in the curve's points; anything beyond it would
    // be a path bulging out of its rect.
    EXPECT_TRUE(rect.adjusted(-0.01, -0.01, 0.01, 0.01).contains(path.boundingRect()));
    // A point 1 in from a corner lies in the part that the rounding cuts away. The middles of the
    // top and left edges, half a unit in, must still be inside, so the rounding ends before it
    // gets there.
    EXPECT_FALSE(path.contains(rect.topLeft() + QPointF(1, 1)));
    EXPECT_FALSE(path.contains(rect.bottomRight() - QPointF(1, 1)));
    EXPECT_TRUE(path.contains(rect.center()));
    EXPECT_TRUE(path.contains(QPointF(rect.center().x(), rect.top() + 0.5)));
    EXPECT_TRUE(path.contains(QPointF(rect.left() + 0.5, rect.center().y())));
    // The corner leaves the edge further along than a circular arc of the same radius would
    // (that arc has reached the edge 19.5 along, 0.01 below it).
    EXPECT_FALSE(path.contains(QPointF(rect.left() + 19.5, rect.top() + 0.15)));
    // By 27 along, past the nominal radius of 20, the curve has to have met the edge to within
    // 0.3. Together with the point above, this pins the easing between the two.
    EXPECT_TRUE(path.contains(QPointF(rect.left() + 27, rect.top() + 0.3)));

    // A radius larger than the rect allows ends in a capsule, not a path outside the rect.
    const QPainterPath capsule = EmbossedSurface::continuousRoundedRect(QRectF(0, 0, 120, 30), 80);
    // A height of 30 leaves room for a radius of 15 at most, so the 80 asked for has to be cut
    // down rather than drawn.
    EXPECT_TRUE(QRectF(0, 0, 120, 30).adjusted(-0.01, -0.01, 0.01, 0.01).contains(capsule.boundingRect()));
    EXPECT_TRUE(capsule.contains(QPointF(60, 15)));
    // A rect without area gives an empty path, so a surface not yet laid out has no outline to
    // fill.
    EXPECT_TRUE(EmbossedSurface::continuousRoundedRect(QRectF(), 10).isEmpty());
}

TEST(EmbossedSurface, DrawsFillWithSheenAndCachesPerSize)
{
    widgetApplication();
    // The counts below are absolute, so whatever earlier tests left in the shared caches has to go
    // first.
    EmbossedSurface::clearCaches();
    const EmbossedSurface surface(20, MonitorPalette::base());
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are read. The second paint repeats the
        // first at the same size and must find the image that the first one kept.
        QPainter painter(&image);
        surface.paint(painter, QRectF(0, 0, 300, 200));
        surface.paint(painter, QRectF(0, 0, 300, 200));
    }
    EXPECT_EQ(EmbossedSurface::cachedSurfaceCount(), 1);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the corner is cut away";
    // The sheen runs from a faint light at the top-leading corner to a faint dark at the other.
    const QColor centre = image.pixelColor(150, 100);
    // Near the corner but inside its rounding, where the sheen is strongest. The opposite point
    // mirrors it: 300 - 15 across and 200 - 12 down.
    const QColor topLeading = image.pixelColor(15, 12);
    const QColor bottomTrailing = image.pixelColor(285, 188);
    EXPECT_LE(std::abs(centre.red() - MonitorPalette::base().red()), 1);
    EXPECT_GT(topLeading.red(), centre.red());
    EXPECT_LT(bottomTrailing.red(), centre.red());
    // An upper limit too: the sheen has to stay faint, at most 16 levels above the middle.
    EXPECT_LE(topLeading.red() - centre.red(), 16);

    // Left unfilled, because nothing is read from it: this paint is there to add a second size to
    // the cache.
    QImage other(400, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&other);
    surface.paint(painter, QRectF(0, 0, 400, 200));
    EXPECT_EQ(EmbossedSurface::cachedSurfaceCount(), 2);

    // A section-sized panel is painted where it stands, not kept as an image of megabytes,
    // and looks as a cached one does: the corners cut away, the sheen light to dark.
    QImage large(1536, 460, QImage::Format_ARGB32_Premultiplied);
    large.fill(Qt::transparent);
    {
        QPainter p(&large);
        surface.paint(p, QRectF(0, 0, 1536, 460));
    }
    // Still the two entries from before, so the large panel was painted without being kept.
    EXPECT_EQ(EmbossedSurface::cachedSurfaceCount(), 2);
    EXPECT_EQ(qAlpha(large.pixel(0, 0)), 0);
    // The sheen is stretched over each rect, so the middle of a large panel has exactly the colour
    // of the middle of a small one. The points tested below sit as far from the corners as those
    // of the small panel do.
    EXPECT_EQ(large.pixelColor(768, 230), centre);
    EXPECT_GT(large.pixelColor(15, 12).red(), centre.red());
    EXPECT_LT(large.pixelColor(1521, 448).red(), centre.red());
}

TEST(EmbossedSurface, ShadowFallsBelowAndOneImageServesEverySize)
{
    widgetApplication();
    EmbossedSurface::clearCaches();
    const SurfaceShadow shadow;
    // The blur reaches 23 to each side, and the offset of 8 downwards shifts it: 23 - 8 = 15 above
    // and 23 + 8 = 31 below.
    EXPECT_EQ(shadow.reach(), QMargins(23, 15, 23, 31));

    const EmbossedSurface surface(20, MonitorPalette::base());
    // Sizes of different proportions, one of them odd both ways, so that the shared shadow image
    // has to fit where halves don't come out even.
    for (const QSize size : {QSize(300, 200), QSize(500, 420), QSize(301, 199)}) {
        // A margin of 50 on each side is more than the 31 that the shadow reaches, so it isn't cut
        // by the image and the point 40 below still lies within it.
        QImage image(size + QSize(100, 100), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const QRectF rect(QPointF(50, 50), QSizeF(size));
        surface.paintShadow(painter, rect);
        painter.end();
        const int midX = 50 + size.width() / 2;
        // Just outside the surface, 4 from its lower edge. The matching point above is also 4
        // away, so a difference between them can come from the offset alone.
        const int below = qAlpha(image.pixel(midX, 50 + size.height() + 4));
        const int above = qAlpha(image.pixel(midX, 50 - 4));
        const int farBelow = qAlpha(image.pixel(midX, 50 + size.height() + 40));
        SCOPED_TRACE(size.width());
        EXPECT_GT(below, above) << "the shadow is offset downwards";
        EXPECT_GT(below, 20);
        // Under the middle the shadow may reach its full opacity but not pass it: 0.24 * 255 is
        // 61.2, cut to 61, and one level is allowed for rounding.
        EXPECT_LE(qAlpha(image.pixel(midX, 50 + size.height() / 2)), int(0.24 * 255) + 1);
        EXPECT_EQ(farBelow, 0);
    }
    // Three sizes were painted from one kept image, so the cache doesn't grow with the number of
    // sizes on screen.
    EXPECT_EQ(EmbossedSurface::cachedShadowCount(), 1);

    // A translucent surface casts a shadow no stronger than itself.
    EXPECT_LT(EmbossedSurface(16, MonitorPalette::subtleFill()).shadow().opacity, 0.01);
}

// A live resize asks for the shadow of a long, low surface at a new width at every step.
TEST(EmbossedSurface, AShadowStretchedWiderIsBlurredOnce)
{
    widgetApplication();
    EmbossedSurface::clearCaches();
    const SurfaceShadow shadow;
    // Paints one low shadow into an image that grows with the width. The surface starts at 40 from
    // the left, leaving 60 free on the right, so both ends of the shadow fit whole at any width.
    const auto shadowAt = [&](int width) {
        QImage image(width + 100, 130, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        EmbossedSurface::paintShadow(painter, QRectF(40, 30, width, 44), 14, shadow);
        return image;
    };
    // This counter isn't assumed to start at zero after the caches are cleared, so the difference
    // is used.
    const int blurs = EmbossedSurface::blurredShadowCount();
    for (const int width : {300, 301, 420, 777, 1200})
        shadowAt(width);
    // Five widths asked for and one blur made: the other four were stretched from it.
    EXPECT_EQ(EmbossedSurface::blurredShadowCount() - blurs, 1);

    // Whatever its width, a shadow has the same ends, and between them the same column.
    const QImage narrow = shadowAt(300);
    const QImage wide = shadowAt(777);
    int differing = 0;
    for (int y = 0; y < wide.height(); ++y) {
        // The first 150 columns hold the left end and the last 150, counted from the right, hold
        // the other. They are compared between the two widths, while each column in between must
        // equal column 150 of the same image.
        for (int x = 0; x < 150; ++x) {
            differing += narrow.pixel(x, y) != wide.pixel(x, y) ? 1 : 0;
            differing += narrow.pixel(narrow.width() - 1 - x, y) != wide.pixel(wide.width() - 1 - x, y) ? 1 : 0;
        }
        for (int x = 150; x < wide.width() - 150; ++x)
            differing += wide.pixel(x, y) != wide.pixel(150, y) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
    // Guards against two images that agree because both are empty. The surface ends at 30 + 44 =
    // 74, so row 95 lies 21 below it, within the 31 that the shadow reaches.
    EXPECT_NE(wide.pixel(150, 95), 0u) << "no shadow below the middle";
}

// A newly shown list asks for the shadows of its cards, tall and wide, each at a size of its
// own: those of one breadth are blurred once, and each is what a blur of its whole shape gives.
TEST(EmbossedSurface, LongShadowsOfOneBreadthAreBlurredOnceAndMatchAWholeBlur)
{
    widgetApplication();
    EmbossedSurface::clearCaches();
    const SurfaceShadow shadow;
    const QMargins reach = shadow.reach();
    struct Case {
        QSize shapes[3];
    };
    // Each case keeps one breadth and varies the length: low and wide, narrow and tall, and a
    // broader column. The blur is counted per case, so the shapes of one case have to share it.
    const Case cases[] = {
        {{QSize(300, 44), QSize(301, 44), QSize(1200, 44)}},
        {{QSize(44, 300), QSize(44, 301), QSize(44, 1000)}},
        {{QSize(70, 200), QSize(70, 201), QSize(70, 640)}},
    };
    for (const Case& c : cases) {
        const int blurs = EmbossedSurface::blurredShadowCount();
        std::vector<QImage> painted;
        for (const QSize shape : c.shapes) {
            // Placed so that the shadow's image lands on the image's origin, pixel for pixel.
            QImage image(shape.grownBy(reach), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            // The shadow starts 23 left of the surface and 15 above it, so a surface at (23, 15)
            // puts the shadow's first pixel at (0, 0), where it can be compared with the direct
            // image without an offset.
            EmbossedSurface::paintShadow(painter, QRectF(QPointF(23, 15), QSizeF(shape)), 14, shadow);
            painter.end();
            painted.push_back(image);
        }
        EXPECT_EQ(EmbossedSurface::blurredShadowCount() - blurs, 1);
        for (size_t i = 0; i < painted.size(); ++i) {
            const QSize shape = c.shapes[i];
            SCOPED_TRACE(QStringLiteral("%1x%2").arg(shape.width()).arg(shape.height()).toStdString());
            const QImage direct = EmbossedSurface::directShadowImage(shape, 14, shadow);
            // The shape plus the reach on both sides: 23 + 23 across and 15 + 31 down, 46 either
            // way. An assertion, because the comparison below copies a piece of exactly this size.
            ASSERT_EQ(direct.size(), QSize(shape.width() + 46, shape.height() + 46));
            EXPECT_EQ(differingPixels(painted[i].copy(QRect(QPoint(0, 0), direct.size())), direct), 0);
            // Equal images could both be blank, so one pixel must have ink. The surface ends at 15
            // plus its height, which puts this one 14 below the edge, under its middle.
            EXPECT_NE(qAlpha(painted[i].pixel(shape.width() / 2 + 23, shape.height() + 23 + 6)), 0);
        }
    }
}

TEST(EmbossedPanel, TakesItsContentHeightOrTheColumnsHeight)
{
    widgetApplication();
    for (const bool expands : {false, true}) {
        SCOPED_TRACE(expands);
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* content = new QWidget;
        content->setFixedHeight(60);
        // The panel takes its content in, so adding the panel to the layout brings both under the
        // column, which deletes them.
        auto* panel = new EmbossedPanel(16, 20, expands, content);
        layout->addWidget(panel, 0, Qt::AlignTop);
        // An alignment keeps a widget at the size it asks for. It has to be cleared before the
        // layout will stretch the panel over the column's full height.
        if (expands)
            layout->setAlignment(panel, Qt::Alignment());
        column.resize(400, 700);
        column.show();
        test::settle();
        // Without expanding, the height is the content plus the padding twice: 60 + 2 * 16 = 92.
        // Expanding takes the column's 700, and the content stays 16 from the top instead of
        // drifting to the middle.
        EXPECT_EQ(panel->height(), expands ? 700 : 60 + 2 * 16);
        EXPECT_EQ(content->y(), 16) << "content sits at the top, padded";
        EXPECT_EQ(content->x(), 16);
        EXPECT_EQ(panel->expandsVertically(), expands);
    }
}

TEST(EmbossedShadowEffect, ShrinksTheShadowWhereAnAncestorWouldCutItOff)
{
    widgetApplication();
    QWidget window;
    window.resize(400, 300);
    // The row and the pill are locals with parents. They are declared after their parents and so
    // destroyed before them, which keeps a parent from deleting an object on the stack.
    QWidget row(&window);
    row.setGeometry(0, 0, 400, 52);
    EmbossedSurfaceWidget pill(20, MonitorPalette::base(), &row);
    auto* effect = qobject_cast<EmbossedShadowEffect*>(pill.graphicsEffect());
    ASSERT_NE(effect, nullptr);

    pill.setGeometry(100, 7, 120, 38);  // 7 below: a fraction of the 31 the shadow reaches
    // The pill ends at 7 + 38 = 45 in a row 52 high. Above it there are also 7 free, but the
    // shadow needs 15 there and 31 below, so the lower edge decides: 7 / 31 is the smaller
    // fraction.
    const SurfaceShadow tight = effect->fittedShadow();
    // Blur and offset shrink by the same fraction, to about 3.39 and 1.81, so the shadow keeps its
    // shape. The opacity stays as it was.
    EXPECT_NEAR(tight.blurRadius, 15 * 7.0 / 31.0, 1e-9);
    EXPECT_NEAR(tight.offset.y(), 8 * 7.0 / 31.0, 1e-9);
    EXPECT_DOUBLE_EQ(tight.opacity, 0.24);
    EXPECT_LE(tight.reach().bottom(), 8) << "within the room, give or take the rounding to whole pixels";

    // Now the pill ends at 68 in a row of 120, leaving 52 below and 30 above, more than the full
    // reach, so the shadow goes back to its full size.
    row.setGeometry(0, 0, 400, 120);
    pill.setGeometry(100, 30, 120, 38);  // room on every side
    EXPECT_DOUBLE_EQ(effect->fittedShadow().blurRadius, 15);
    // The widget's rect grown by the full reach: 23 to the left, 15 above, 120 + 46 = 166 wide and
    // 38 + 46 = 84 high.
    EXPECT_EQ(effect->boundingRectFor(QRectF(0, 0, 120, 38)), QRectF(-23, -15, 166, 84));
}

// The regions a widget was asked to paint.
class PaintedRegion : public QObject {
public:
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        // Returning false lets the event through, so recording doesn't change what gets painted.
        return false;
    }
};

TEST(SectionShadows, AMovedSectionHasItsHolderRepaintTheShadowItLeftBehind)
{
    widgetApplication();
    QWidget holder;
    holder.resize(300, 240);
    auto* section = new EmbossedPanel(10, 18, new QWidget, &holder);
    section->setGeometry(50, 80, 120, 60);
    new SectionShadows(section);
    EXPECT_FALSE(qobject_cast<EmbossedShadowEffect*>(section->graphicsEffect())->isEnabled())
        << "the holder paints the shadow, not an effect";
    holder.show();
    const auto settle = [] { test::settle(); };
    settle();

    // Installed after the first paint has settled. Otherwise the region would hold the whole
    // holder from being shown, and the check below would pass whatever the move did.
    PaintedRegion recorder;
    holder.installEventFilter(&recorder);
    // From 80 up to 20: the section now covers 20 to 80 and its new shadow ends at 111, so nothing
    // at the new place touches the strip that is checked.
    section->move(50, 20);
    settle();
    // The shadow reached 31 below the old place (140 to 171), outside anything the section
    // itself covered before or covers now; that stretch must be drawn again, without it.
    EXPECT_TRUE(recorder.painted.contains(QRect(50, 145, 120, 20))) << recorder.painted.boundingRect().y();
}

// A speck of a window that paints itself whole: once it has been painted after an update,
// so has everything asked for before it, since a window paints what is dirty in one go.
class PaintSentinel : public QWidget {
public:
    explicit PaintSentinel(QWidget* parent) : QWidget(parent)
    {
        // Tells Qt that the sentinel covers its own pixels, so updating it doesn't ask the holder
        // to paint beneath it. Without this a flush would itself cause paints that the tests
        // count.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(0, 0, 2, 2);
        raise();
        show();
    }
    // Call it after the updates of interest; counters read afterwards include their paints. The
    // result is false if no paint came in time, so it should be asserted.
    bool flush()
    {
        // Compared with the count before the update, since the sentinel is flushed many times over
        // its life.
        const int before = paints;
        update();
        return test::spinUntil([&] { return paints > before; });
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Qt::black);
        ++paints;
    }
};

// Paint events of the charts of a window.
struct ChartPaints : QObject {
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sits on the application and so sees events of all its widgets; the cast picks
        // out the charts.
        if (event->type() == QEvent::Paint && qobject_cast<Sparkline*>(watched))
            ++count;
        return false;
    }
};

// A metric card alone in a section at 100,100 (480 x 140) of a 700 x 360 holder, the
// section's shadows cast onto the holder.
struct CardInSection {
    CardInSection()
    {
        holder.resize(700, 360);
        auto* section = new QWidget(&holder);
        section->setGeometry(100, 100, 480, 140);
        auto* layout = new QVBoxLayout(section);
        // Without margins the card fills the section, so the section's rect of 100,100 and 480 x
        // 140 is also the card's.
        layout->setContentsMargins(0, 0, 0, 0);
        // The section's layout takes the card over, so the pointer kept here stays good for as
        // long as the holder lives.
        card = new MetricCard(metric, TarvelLocalization(defaults));
        layout->addWidget(card);
        new SectionShadows(section);
    }

    // The application before any widget.
    const bool hasApplication = (widgetApplication(), true);
    // The order of these members matters. The settings file lies in the folder, and the
    // constructor's body uses the settings, the metric and the holder. They go in reverse, so the
    // widgets are gone before the settings and the folder.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.conf"))};
    const Metric metric{QStringLiteral("CPU"), QStringLiteral("30%"), QStringLiteral("8 cores"), QStringLiteral("cpu"),
                        MonitorPalette::normal(), {0.1, 0.3, 0.2}, QStringLiteral("rising")};
    QWidget holder;
    MetricCard* card = nullptr;
};

TEST(SectionShadows, ARefreshWithTheSameFiguresPaintsNoChartAndAChangedChartNoShadow)
{
    CardInSection scene;
    QWidget& holder = scene.holder;
    MetricCard* card = scene.card;
    const Metric metric = scene.metric;
    PaintSentinel sentinel(&holder);
    holder.show();
    // Gets the first full paint out of the way, so that none of it is counted in the cases.
    ASSERT_TRUE(sentinel.flush());

    ChartPaints charts;
    QCoreApplication::instance()->installEventFilter(&charts);
    Metric changed = metric;
    changed.values = {0.3, 0.2, 0.4};
    // The cases run on one card in order: the third repeats the figures of the second and so must
    // paint nothing, though they differ from those the card began with.
    const struct {
        const char* what;
        Metric metric;
        bool chartPaints;
    } cases[] = {
        {"the same figures again", metric, false},
        {"a new value in the chart", changed, true},
        {"the same again", changed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        charts.count = 0;
        // Both counters are taken before the card gets its figures and read after the flush, so
        // they cover the paints which that one change caused.
        const int shadows = SectionShadows::paintedShadowCount();
        card->setMetric(c.metric);
        ASSERT_TRUE(sentinel.flush());
        EXPECT_EQ(charts.count > 0, c.chartPaints) << charts.count << " chart paints";
        // The chart lies on its opaque card, which covers every shadow it could uncover.
        EXPECT_EQ(SectionShadows::paintedShadowCount(), shadows);
    }
    QCoreApplication::instance()->removeEventFilter(&charts);

    // Where the shadow shows, a repaint draws it.
    const int shadows = SectionShadows::paintedShadowCount();
    // The card ends at row 239, so this strip begins right below it, where its shadow lies in the
    // open. It shows that the unchanged counts above weren't due to a counter that stands still.
    holder.update(QRect(90, 240, 500, 30));
    ASSERT_TRUE(sentinel.flush());
    EXPECT_GT(SectionShadows::paintedShadowCount(), shadows);
}

TEST(SectionShadows, APaintFindsTheSurfacesInTheListAndAWidgetThatComesOrGoesIsFoundAgain)
{
    widgetApplication();
    QWidget holder;
    holder.resize(700, 360);
    auto* section = new QWidget(&holder);
    section->setGeometry(100, 100, 480, 200);
    auto* card = new EmbossedSurfaceWidget(16, MonitorPalette::base(), section);
    card->setGeometry(0, 0, 480, 100);
    // Created while the section holds just the one card, so that card is the one surface it can
    // know of at this point.
    auto* caster = new SectionShadows(section);
    PaintSentinel sentinel(&holder);
    holder.show();
    ASSERT_TRUE(sentinel.flush());

    // Below the section, where only the shadow of a surface added at its foot could show.
    const QRect below(100, 300, 480, 40);
    // Repaints the strip below the section alone and tells how many shadows that took. The card
    // ends at 200 and its shadow at 231, so it can't reach the strip at 300.
    const auto paintedShadowsBelow = [&] {
        const int shadows = SectionShadows::paintedShadowCount();
        holder.update(below);
        EXPECT_TRUE(sentinel.flush());
        return SectionShadows::paintedShadowCount() - shadows;
    };
    // Read after the first paint. The two repaints that follow, one of the whole holder and one of
    // the strip, must work from the list as it stands.
    const int searches = SectionShadows::surfaceSearchCount();
    holder.update();
    ASSERT_TRUE(sentinel.flush());
    EXPECT_EQ(paintedShadowsBelow(), 0);
    EXPECT_EQ(SectionShadows::surfaceSearchCount(), searches) << "a paint looked through the section's widgets";

    // A surface added deep inside the section, at its foot, casts its shadow from the next paint.
    auto* inner = new QWidget(section);
    inner->setGeometry(0, 150, 480, 50);
    auto* surface = new EmbossedSurfaceWidget(16, MonitorPalette::base(), inner);
    // In the holder this is 250 to 300, so its shadow runs to 331, well into the strip.
    surface->setGeometry(0, 0, 480, 50);
    inner->show();
    EXPECT_GT(paintedShadowsBelow(), 0);
    // Until the section adopts it, the new surface casts its shadow through its own effect
    // too, as it always has: a paint leaves the effect as it is (beneath a translucent
    // surface, such as a selected row, taking it away would show one shadow fewer).
    auto* effect = qobject_cast<EmbossedShadowEffect*>(surface->graphicsEffect());
    EXPECT_TRUE(effect->isEnabled()) << "a paint took the new surface's effect away";
    // Adopting hands the shadow over to the holder: the surface's own effect is switched off, or
    // the shadow would be drawn twice.
    caster->adoptSurfaces();
    EXPECT_FALSE(effect->isEnabled()) << "the holder paints the shadow, not an effect";
    const int afterAdding = SectionShadows::surfaceSearchCount();
    EXPECT_GT(afterAdding, searches);
    EXPECT_GT(paintedShadowsBelow(), 0);
    // Once the new surface is in the list, painting its shadow takes no further search.
    EXPECT_EQ(SectionShadows::surfaceSearchCount(), afterAdding);

    // Deletes the surface with its parent, and the effect with the surface, so neither pointer may
    // be used from here on. The next paint has to manage without them.
    delete inner;
    EXPECT_EQ(paintedShadowsBelow(), 0);
}

TEST(SectionShadows, ARepaintAroundACardBlitsOnlyTheShadowItReachesAndShowsWhatAWholePaintShows)
{
    CardInSection scene;
    QWidget& holder = scene.holder;
    // A section casts its shadows while it is shown.
    holder.show();
    // The reference: one paint of the whole holder on black, in the same format as the parts are
    // painted in, since blending may round differently in another.
    QImage whole(holder.size(), QImage::Format_RGB32);
    whole.fill(Qt::black);
    holder.render(&whole);

    // The card covers 100..580 x 100..240; its shadow falls some 30 below and 20 beside it.
    const struct {
        const char* what;
        QRect dirty;
        int mostBlits;
    } cases[] = {
        {"a strip below the card", QRect(90, 241, 500, 30), 3},
        {"a strip beside the card", QRect(581, 90, 30, 180), 3},
        {"a strip across the card's lower edge", QRect(90, 200, 500, 70), 6},
        {"a square at a corner", QRect(560, 220, 40, 40), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage part(holder.size(), QImage::Format_RGB32);
        part.fill(Qt::black);
        const int blits = EmbossedSurface::shadowBlitCount();
        // Rendering to the strip's own corner puts the part where it lies in the whole image, so
        // both can be read at the same coordinates.
        holder.render(&part, c.dirty.topLeft(), QRegion(c.dirty));
        EXPECT_GT(EmbossedSurface::shadowBlitCount() - blits, 0);
        EXPECT_LE(EmbossedSurface::shadowBlitCount() - blits, c.mostBlits) << "the shadow beneath the card blitted too";
        int differing = 0;
        // Compares within the strip, because the rest of the part image was left black.
        for (int y = c.dirty.top(); y <= c.dirty.bottom(); ++y)
            for (int x = c.dirty.left(); x <= c.dirty.right(); ++x)
                differing += part.pixel(x, y) != whole.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0);
    }
}

TEST(EmbossedSurface, ALargePanelRepaintedInPartsLooksAsOnePaintedWholeAndFillsItsOutlineOnlyNearTheEdges)
{
    widgetApplication();
    // Panels of a section's size, over a card behind them; one in a translucent fill.
    const struct {
        const char* what;
        QColor fill;
        QRegion dirty;
        bool fillsOutline;
    } cases[] = {
        {"a figure in the middle", MonitorPalette::base(), QRegion(300, 200, 80, 30), false},
        {"figures and charts in the middle", MonitorPalette::base(),
         QRegion(300, 200, 80, 30) + QRegion(40, 40, 120, 50) + QRegion(820, 400, 60, 25), false},
        {"a strip across a corner", MonitorPalette::base(), QRegion(0, 0, 120, 18), true},
        {"a strip along the lower edge", QColor(200, 210, 255, 60), QRegion(10, 440, 600, 21), true},
        {"the whole panel", QColor(200, 210, 255, 60), QRegion(0, 0, 900, 460), true},
    };
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (format == QImage::Format_RGB32 ? " on RGB32" : " on ARGB32"));
            CardStandIn holder(QColor(38, 48, 62));
            holder.resize(920, 480);
            auto* panel = new EmbossedSurfaceWidget(22, c.fill, &holder);
            // No shadow, so the images hold the card behind and the panel and nothing else.
            panel->setCastsShadow(false);
            panel->setGeometry(10, 10, 900, 460);
            QImage shown(holder.size(), format);
            shown.fill(Qt::black);
            const int fills = EmbossedSurface::directShapeFillCount();
            // A whole paint first, which must fill the outline. It proves that the counter moves
            // for this panel, so a count of none for a part in the middle means something.
            holder.render(&shown, QPoint(), QRegion(holder.rect()));
            shown.fill(Qt::black);
            // The regions are given in the panel's coordinates, and the panel stands at (10, 10)
            // in the holder.
            const QRegion dirty = c.dirty.translated(10, 10);
            const int partFills = EmbossedSurface::directShapeFillCount();
            holder.render(&shown, dirty.boundingRect().topLeft(), dirty);
            // A region clear of the rounded edge can be filled as plain rects; the smoothed
            // outline is needed once a part comes near the edge.
            EXPECT_EQ(EmbossedSurface::directShapeFillCount() - partFills > 0, c.fillsOutline);
            EXPECT_GT(partFills - fills, 0) << "a whole paint fills the outline";

            QImage direct(holder.size(), format);
            direct.fill(Qt::black);
            {
                // The reference paints the whole panel under a clip of the same region, over the
                // same card colour. Outside the region both images stay black, so the whole images
                // can be compared.
                QPainter painter(&direct);
                painter.setClipRegion(dirty);
                painter.fillRect(direct.rect(), QColor(38, 48, 62));
                painter.translate(10, 10);
                EmbossedSurface(22, c.fill).paint(painter, QRectF(0, 0, 900, 460));
            }
            EXPECT_EQ(differingPixels(shown, direct), 0);
        }
    }
}

TEST(GradientPatches, AKeptPartBlendsExactlyAsFillingThereAndIsComputedOnce)
{
    widgetApplication();
    // A glow around (1200, 0) that is constant for the first 30 and fades to nothing at 900. The
    // first area lies close to the centre, the second some 500 to 600 away, where few levels are
    // left and rounding shows soonest.
    QRadialGradient glow(QPointF(1200, 0), 900);
    glow.setColorAt(30.0 / 900, QColor(120, 160, 255, 23));
    glow.setColorAt(1.0, QColor(120, 160, 255, 0));
    QLinearGradient sheen(QPointF(0, 0), QPointF(900, 460));
    sheen.setColorAt(0.0, QColor::fromRgbF(1, 1, 1, 0.055f));
    sheen.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0));
    sheen.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, 0.045f));
    // The offsets move the painter's origin, so a kept part must also be right where the painter's
    // coordinates aren't those of the device.
    const struct {
        const char* what;
        QBrush brush;
        QRect area;
        QPoint offset;  // where the painter's origin lies on the device
    } cases[] = {
        {"the glow near its corner", QBrush(glow), {1100, 20, 90, 28}, {0, 0}},
        {"the glow further out", QBrush(glow), {700, 300, 120, 50}, {0, 0}},
        {"the sheen in a panel's middle", QBrush(sheen), {300, 200, 80, 30}, {37, 120}},
        {"the sheen near a panel's end", QBrush(sheen), {780, 400, 110, 40}, {37, 120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage direct(1300, 700, QImage::Format_RGB32);
        direct.fill(QColor(38, 48, 62));
        {
            QPainter painter(&direct);
            painter.translate(c.offset);
            painter.fillRect(c.area, c.brush);
        }
        // Computed and blitted the first time, blitted the second.
        const int computed = GradientPatches::keptCount();
        for (int time = 0; time < 2; ++time) {
            QImage kept(direct.size(), QImage::Format_RGB32);
            kept.fill(QColor(38, 48, 62));
            {
                QPainter painter(&kept);
                painter.translate(c.offset);
                GradientPatches::fill(painter, c.area, c.brush);
            }
            // Both rounds have to match the direct fill, the one that computes the part and the
            // one that reuses it.
            EXPECT_EQ(differingPixels(kept, direct), 0);
        }
        EXPECT_EQ(GradientPatches::keptCount() - computed, 1) << "computed again at the second fill";
    }
}

TEST(GradientPatches, AGradientOfOtherColoursAtTheSamePlaceIsComputedAnew)
{
    widgetApplication();
    // The window's glow in two palettes: the same place and reach, other colours.
    const auto glowIn = [](const QColor& colour) {
        QRadialGradient glow(QPointF(1200, 0), 900);
        // The same colour at no opacity, so the glow fades without drifting towards another hue.
        QColor clear = colour;
        clear.setAlpha(0);
        glow.setColorAt(30.0 / 900, colour);
        glow.setColorAt(1.0, clear);
        return QBrush(glow);
    };
    const QRect area(1100, 20, 90, 28);
    // The test above fills this same area from a glow equal to the first one here. Without
    // clearing, that part could already be kept and the count below would come out one short.
    GradientPatches::clear();
    const int computed = GradientPatches::keptCount();
    // The third colour is the first again. Three fills thus need two computations, provided the
    // second palette didn't push the first one's part out.
    for (const QColor& colour : {QColor(120, 160, 255, 23), QColor(255, 120, 80, 60), QColor(120, 160, 255, 23)}) {
        SCOPED_TRACE(colour.name(QColor::HexArgb).toStdString());
        const QBrush brush = glowIn(colour);
        QImage direct(1300, 200, QImage::Format_RGB32);
        direct.fill(QColor(38, 48, 62));
        // A copy of the filled image taken before anything is painted on it, so both start from
        // the same background.
        QImage kept = direct;
        {
            QPainter painter(&direct);
            painter.fillRect(area, brush);
        }
        {
            QPainter painter(&kept);
            GradientPatches::fill(painter, area, brush);
        }
        EXPECT_EQ(differingPixels(kept, direct), 0);
    }
    // The first palette's part is still kept when it comes back.
    EXPECT_EQ(GradientPatches::keptCount() - computed, 2);
}

// A window standing on the dashboards' background.
class BackgroundStandIn : public QWidget {
protected:
    void paintEvent(QPaintEvent* event) override { DashboardBackground::paint(*this, *event); }
};

// The largest difference of any channel between two images.
int mostChannelDifference(const QImage& a, const QImage& b)
{
    // Expects images of one size and leaves the alpha channel out, which is enough for the opaque
    // RGB32 images compared here.
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

TEST(DashboardBackground, FiguresRepaintedAtARefreshShowTheGlowAWholePaintShowsAndComputeItOnce)
{
    widgetApplication();
    BackgroundStandIn window;
    window.resize(1600, 1000);
    QImage whole(window.size(), QImage::Format_RGB32);
    window.render(&whole);
    // Figures and charts in the glow, one across its edge and one beyond it.
    const QRegion figures = QRegion(1400, 40, 90, 28) + QRegion(1210, 300, 120, 50) + QRegion(1020, 610, 260, 40)
                            + QRegion(640, 200, 80, 30) + QRegion(100, 900, 90, 28);
    // A gradient filled over a part is not always the same to the last level as over the
    // whole (each run of pixels steps through it from its own start), with or without parts
    // kept: one level at most.
    const auto refresh = [&] {
        // Takes the region as a refresh would, paints it alone and gives back the worst difference
        // from the whole paint. Each rect is compared on its own, since the space between them
        // stays black. It refers to the whole image by reference, so it follows when that is
        // replaced.
        QImage shown(window.size(), QImage::Format_RGB32);
        shown.fill(Qt::black);
        window.render(&shown, figures.boundingRect().topLeft(), figures);
        int most = 0;
        for (const QRect& figure : figures)
            most = std::max(most, mostChannelDifference(shown.copy(figure), whole.copy(figure)));
        return most;
    };
    const int computed = GradientPatches::keptCount();
    EXPECT_LE(refresh(), 1);
    // The first refresh must keep something; otherwise the unchanged count after the second would
    // prove nothing.
    EXPECT_GT(GradientPatches::keptCount(), computed);
    const int once = GradientPatches::keptCount();
    EXPECT_LE(refresh(), 1);
    EXPECT_EQ(GradientPatches::keptCount(), once) << "a second refresh computed the glow again";

    // A wider window moves the glow's corner: its parts are computed anew.
    window.resize(1700, 1000);
    // The reference has to be painted again at the new width before the next comparison, as the
    // glow has moved with the corner.
    whole = QImage(window.size(), QImage::Format_RGB32);
    window.render(&whole);
    EXPECT_LE(refresh(), 1);
    EXPECT_GT(GradientPatches::keptCount(), once);
}

// A column surface that stands aside in some arrangement: it shows nothing of its own.
class SurfaceStandingAside : public EmbossedSurfaceWidget {
public:
    using EmbossedSurfaceWidget::EmbossedSurfaceWidget;

protected:
    // Stands for a surface that takes up its place but paints nothing, so what lies behind it
    // stays visible and must still be painted.
    bool showsSurface() const override { return false; }
};

// A window on the background holding a large column (800 x 500 at 50,50) whose page holds a
// card (300 x 150 at 40,40 in it), on which a figure stands (100 x 30 at 20,20 in the card).
struct ColumnWithACard {
    explicit ColumnWithACard(bool columnShowsItsSurface)
    {
        window.resize(900, 600);
        column = columnShowsItsSurface
                     ? new EmbossedSurfaceWidget(22, MonitorPalette::columnBackground(), &window)
                     : new SurfaceStandingAside(22, MonitorPalette::columnBackground(), &window);
        column->setGeometry(50, 50, 800, 500);
        // A plain widget between the column and the card, so the card isn't a direct child of the
        // surface it covers.
        auto* page = new QWidget(column);
        page->setGeometry(0, 0, 800, 500);
        auto* card = new EmbossedSurfaceWidget(16, MonitorPalette::base(), page);
        card->setGeometry(40, 40, 300, 150);
        // Translucent, with an alpha of 120, so the card's surface shows through it and has to be
        // painted beneath even when the figure alone is repainted.
        auto* figure = new CardStandIn(QColor(200, 90, 60, 120));
        figure->setParent(card);
        figure->setGeometry(20, 20, 100, 30);
        // As in a dashboard, their holders cast their shadows, not effects.
        column->setCastsShadow(false);
        card->setCastsShadow(false);
    }

    // Declared before the window so that the application exists by the time the first widget is
    // built.
    const bool hasApplication = (widgetApplication(), true);
    BackgroundStandIn window;
    EmbossedSurfaceWidget* column = nullptr;
};

TEST(EmbossedSurfaceWidget, WhatItCallsItsOpaqueInteriorItPaintsOpaqueAndThatIsMostOfIt)
{
    widgetApplication();
    const struct {
        QSize size;
        double radius;
        bool mostOfIt;  // a panel or a card; a pill or a disc is mostly its rounded ends
    } cases[] = {
        {{800, 500}, 22, true}, {{300, 150}, 16, true}, {{200, 90}, 0, true},
        {{120, 44}, 18, false}, {{60, 30}, 15, false}, {{40, 40}, 20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()) + " r" +
                     std::to_string(c.radius));
        EmbossedSurfaceWidget surface(c.radius, MonitorPalette::base());
        surface.resize(c.size);
        QImage painted(c.size, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        surface.render(&painted);
        const QRegion interior = surface.opaqueInterior();
        int inside = 0, notOpaque = 0;
        // A region is a set of rects without overlap, so each pixel is counted once and the total
        // can be held against the widget's area.
        for (const QRect& part : interior) {
            for (int y = part.top(); y <= part.bottom(); ++y)
                for (int x = part.left(); x <= part.right(); ++x) {
                    ++inside;
                    notOpaque += qAlpha(painted.pixel(x, y)) != 255 ? 1 : 0;
                }
        }
        EXPECT_EQ(notOpaque, 0);
        // Even the 40 x 40 disc with a radius of 20 must name some interior; an empty answer would
        // make the check above hold for nothing.
        EXPECT_GT(inside, 0);
        if (c.mostOfIt) {
            // More than nine tenths: for the 300 x 150 card, over 40500 of its 45000 pixels.
            EXPECT_GT(inside, c.size.width() * c.size.height() * 9 / 10);
        }
        // At an opacity of 0.9 something shows through everywhere, so no part may be named opaque,
        // or what lies beneath would be left out.
        EXPECT_TRUE(EmbossedSurfaceWidget(c.radius, MonitorPalette::withOpacity(MonitorPalette::base(), 0.9))
                        .opaqueInterior()
                        .isEmpty());
    }
}

TEST(DashboardBackground, NothingBeneathAnOpaqueCardIsPaintedAndTheWindowLooksAsAWholePaint)
{
    // In window coordinates: the card covers 90..390 x 90..240, the column 50..850 x 50..550.
    const struct {
        const char* what;
        bool columnShows;
        QRect dirty;
        bool backgroundPainted;
        int surfacesPainted;
    } cases[] = {
        {"a figure inside the card", true, QRect(110, 110, 100, 30), false, 1},
        {"a strip across the card's edge", true, QRect(200, 200, 100, 80), false, 2},
        {"a strip across the column's edge", true, QRect(20, 300, 80, 40), true, 1},
        {"a figure inside the card on a column that shows nothing", false, QRect(110, 110, 100, 30), false, 1},
        {"a strip beside the card on a column that shows nothing", false, QRect(400, 110, 60, 30), true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Never shown, the same scene paints every layer beneath the figure: what the window
        // must show.
        const auto paintedAt = [&](ColumnWithACard& scene) {
            QImage image(scene.window.size(), QImage::Format_RGB32);
            image.fill(Qt::black);
            scene.window.render(&image, c.dirty.topLeft(), QRegion(c.dirty));
            return image.copy(c.dirty);
        };
        // A separate scene for the reference, because showing the window is what sets the two
        // paintings apart.
        ColumnWithACard unshown(c.columnShows);
        const QImage everyLayer = paintedAt(unshown);

        ColumnWithACard scene(c.columnShows);
        // Shown, its children are sure to be painted over it (render draws them too).
        scene.window.show();
        // Read after show() and right before the render, so the differences belong to that paint.
        const int areas = DashboardBackground::paintedAreaCount();
        const int surfaces = EmbossedSurface::paintCount();
        const QImage shown = paintedAt(scene);
        EXPECT_EQ(DashboardBackground::paintedAreaCount() > areas, c.backgroundPainted);
        EXPECT_EQ(EmbossedSurface::paintCount() - surfaces, c.surfacesPainted);
        // Leaving layers out may not show: the result must equal the one with each layer painted.
        EXPECT_EQ(differingPixels(shown, everyLayer), 0);
    }
}

TEST(SectionShadows, AShadowIsBlendedOnlyWhereItShowsAndLooksAsOneDrawnWhole)
{
    CardInSection scene;
    scene.holder.show();
    // The card's place in the holder's coordinates, taken from the layout instead of being written
    // out again.
    const QRect card(scene.card->mapTo(&scene.holder, QPoint(0, 0)), scene.card->size());
    const auto& surface = scene.card->surface();
    const struct {
        const char* what;
        QRect dirty;
    } cases[] = {
        {"the whole holder", scene.holder.rect()},
        {"a figure inside the card", QRect(180, 130, 60, 30)},
        {"a strip across the card's lower edge", QRect(90, 200, 500, 70)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The section's holder paints nothing of its own: shadows and card only.
        QImage shown(scene.holder.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::black);
        // DrawChildren without the window's background keeps the holder's own colour out, so the
        // reference can begin on plain black.
        scene.holder.render(&shown, c.dirty.topLeft(), QRegion(c.dirty), QWidget::DrawChildren);

        QImage direct(scene.holder.size(), QImage::Format_ARGB32_Premultiplied);
        direct.fill(Qt::black);
        {
            QPainter painter(&direct);
            painter.setClipRect(c.dirty);
            // The reference draws the shadow whole, also beneath the card, and then the card over
            // it. The opaque card hides the difference, so both ways must end in the same pixels.
            EmbossedSurface::paintShadow(painter, QRectF(card), surface.cornerRadius(), surface.shadow());
        }
        // The dirty rect in the card's coordinates, cut to the card. Adding the card's corner
        // again gives the place on the image to render it to.
        const QRect onCard = c.dirty.translated(-card.topLeft()) & scene.card->rect();
        scene.card->render(&direct, onCard.topLeft() + card.topLeft(), QRegion(onCard), QWidget::DrawChildren);
        EXPECT_EQ(differingPixels(shown, direct), 0);

        // The shadows alone, without the card over them: beneath the card's opaque middle
        // (clear of its rounded corners) nothing was blended.
        QImage beneath(scene.holder.size(), QImage::Format_ARGB32_Premultiplied);
        beneath.fill(Qt::white);
        scene.holder.render(&beneath, c.dirty.topLeft(), QRegion(c.dirty), {});
        // 40 in from the sides and 2 from the top and bottom. For the strip across the lower edge
        // this leaves columns 140 to 539 and rows 200 to 237.
        const QRect middle = card.adjusted(40, 2, -40, -2) & c.dirty;
        int blended = 0;
        for (int y = middle.top(); y <= middle.bottom(); ++y)
            for (int x = middle.left(); x <= middle.right(); ++x)
                blended += beneath.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
        EXPECT_EQ(blended, 0) << "pixels of shadow blended beneath the card, where it does not show";
    }
}

// A widget of the given size at 7,5 on an opaque card, shown into an image of the format.
struct OnACard {
    // The image is 14 wider and 10 higher than the widget, which leaves a border of 7 at each side
    // and 5 above and below. Anything painted outside the widget's rect would show there.
    OnACard(QColor card, QSize size, QImage::Format format)
        : colour(card), size(size), shown(size + QSize(14, 10), format), holder(card)
    {
        holder.resize(shown.size());
    }

    void place(QWidget* widget)
    {
        // Hands the widget over to the holder, which deletes it with the scene.
        widget->setParent(&holder);
        widget->setGeometry(QRect(QPoint(7, 5), size));
        shown.fill(Qt::black);
        holder.render(&shown);
    }

    // How many pixels of the shown image differ from the card with the widget's parts painted
    // straight onto it, inside the widget's rect as a widget paints.
    int differenceFromPaintingDirectly(const std::function<void(QPainter&)>& paint) const
    {
        // Same size and format as the shown image, because blending has to round alike in both for
        // an exact comparison.
        QImage direct(shown.size(), shown.format());
        direct.fill(Qt::black);
        {
            QPainter painter(&direct);
            painter.fillRect(direct.rect(), colour);
            // Round joins and caps reach a little beyond the rect; the widget's clip cuts them.
            painter.setClipRect(QRect(QPoint(7, 5), size));
            // Moves the origin to the widget's corner, so the callback paints in the widget's own
            // coordinates, as its paint event would.
            painter.translate(7, 5);
            paint(painter);
        }
        return differingPixels(shown, direct);
    }

    QColor colour;
    QSize size;
    QImage shown;
    CardStandIn holder;
};

struct DrawingChange {
    const char* what;
    std::function<void()> change;
    // A 1 means that the first repaint made the drawing and the second reused it; a 0 means that
    // the change didn't touch it.
    int draws;  // how many times the drawing is made again, over two repaints
};

// Makes each change in turn and repaints the holder twice, counting drawings by `count`.
void expectDrawsAfterEachChange(QWidget& holder, int (*count)(), const std::vector<DrawingChange>& changes)
{
    QImage shown(holder.size(), QImage::Format_RGB32);
    // Makes the first drawing before counting starts, so the first change isn't charged with it.
    holder.render(&shown);
    for (const DrawingChange& c : changes) {
        SCOPED_TRACE(c.what);
        c.change();
        // Read after the change, so the difference counts what the two repaints draw. The changes
        // build on each other, each starting from the state the last one left.
        const int drawn = count();
        holder.render(&shown);
        holder.render(&shown);
        EXPECT_EQ(count() - drawn, c.draws);
    }
}

TEST(Sparkline, TheKeptDrawingShowsExactlyWhatPaintingDirectlyWouldAndRepaintsReuseIt)
{
    widgetApplication();
    const QColor card(38, 48, 62);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        std::vector<double> values;
        QColor tint;
        QSize size;
    } cases[] = {
        {"a jagged series in an opaque tint", {0.1, 0.5, 0.3, 0.9, 0.2, 0.7, 0.65, 0.1}, QColor(90, 180, 250), {120, 50}},
        {"a translucent tint", {3, 1, 4, 1, 5, 9, 2, 6}, QColor(255, 120, 80, 140), {120, 50}},
        {"a flat series in a small box", {0.4, 0.4, 0.4}, QColor(120, 220, 140), {37, 19}},
        {"one value", {3}, QColor(90, 180, 250), {120, 50}},
        {"values that are not numbers", {nan, 1, std::numeric_limits<double>::infinity(), 2}, QColor(250, 200, 60), {61, 33}},
    };
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (format == QImage::Format_RGB32 ? " on RGB32" : " on ARGB32"));
            OnACard scene(card, c.size, format);
            scene.place(new Sparkline(c.values, c.tint));
            // The reference follows the order of the layers: the line first, then the area over
            // it. With a translucent tint the other order would blend to other pixels.
            EXPECT_EQ(scene.differenceFromPaintingDirectly([&](QPainter& painter) {
                painter.drawImage(QPointF(0, 0), Sparkline::lineImage(c.values, c.size, 1, c.tint));
                Sparkline::paintArea(painter, c.values, QSizeF(c.size), c.tint);
            }),
                      0);

            const int drawn = Sparkline::drawnCount();
            scene.holder.render(&scene.shown);
            EXPECT_EQ(Sparkline::drawnCount(), drawn) << "a repaint of the same chart draws its line again";
        }
    }

    // Anything the drawing depends on draws it again, once.
    CardStandIn holder(card);
    holder.resize(134, 60);
    auto* chart = new Sparkline({1, 2, 3}, QColor(90, 180, 250), &holder);
    chart->setGeometry(7, 5, 120, 50);
    // The repeated gap is the telling case: a NaN isn't equal to itself, so a plain comparison of
    // the two series would call them different and draw the same chart again.
    expectDrawsAfterEachChange(holder, Sparkline::drawnCount, {
        {"the same values again", [&] { chart->setValues({1, 2, 3}); }, 0},
        {"a series with a gap", [&] { chart->setValues({1, std::nan(""), 3}); }, 1},
        {"the same gap again", [&] { chart->setValues({1, std::nan(""), 3}); }, 0},
        {"the same tint again", [&] { chart->setTint(QColor(90, 180, 250)); }, 0},
        {"a new value", [&] { chart->setValues({2, 3, 1}); }, 1},
        {"a new tint", [&] { chart->setTint(QColor(250, 200, 60)); }, 1},
        {"a new size", [&] { chart->resize(100, 50); }, 1},
    });
}

TEST(Sparkline, TheKeptLineIsTheStrokedLineAtEveryPixelRatio)
{
    widgetApplication();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> zigzag, wave, history;
    // Thirty points in a box 120 wide put neighbours about 4 apart. The zigzag then jumps the full
    // height at each step, and the history varies at an uneven pace, which gives steep joins of
    // many angles.
    for (int i = 0; i < 30; ++i) {
        zigzag.push_back(i % 2);
        wave.push_back(std::sin(i * 0.45) + 0.05 * (i % 3));
        history.push_back(20 + 15 * std::sin(i * 1.7) * std::cos(i * 0.3));
    }
    const struct {
        const char* what;
        std::vector<double> values;
        QColor tint;
        QSize size;
        // Sizes are in widget units and the image in device pixels, so 120 x 50 at a ratio of 1.5
        // is 180 x 75 pixels.
        qreal pixelRatio;
    } cases[] = {
        {"a jagged series", {0.1, 0.5, 0.3, 0.9, 0.2, 0.7, 0.65, 0.1}, QColor(90, 180, 250), {120, 50}, 1},
        {"a steep zigzag", zigzag, QColor(90, 180, 250), {120, 50}, 1},
        {"a wave", wave, QColor(120, 220, 140), {120, 50}, 1},
        {"a minute of history", history, QColor(250, 200, 60), {120, 50}, 1},
        {"a translucent tint", {3, 1, 4, 1, 5, 9, 2, 6}, QColor(255, 120, 80, 140), {120, 50}, 1},
        {"twice the pixels", history, QColor(90, 180, 250), {120, 50}, 2},
        {"one and a half the pixels", history, QColor(90, 180, 250), {120, 50}, 1.5},
        {"a flat series in a small box", {0.4, 0.4, 0.4}, QColor(120, 220, 140), {37, 19}, 1},
        {"values that are not numbers", {nan, 1, std::numeric_limits<double>::infinity(), 2, 1}, QColor(250, 200, 60), {61, 33}, 1},
        {"two values", {0, 1}, QColor(90, 180, 250), {120, 50}, 1},
        {"one value", {3}, QColor(90, 180, 250), {120, 50}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage kept = Sparkline::lineImage(c.values, c.size, c.pixelRatio, c.tint);
        QImage stroked(kept.size(), QImage::Format_ARGB32_Premultiplied);
        // Has to be set before painting: it is what makes the painter scale the stroke from widget
        // units to the image's pixels.
        stroked.setDevicePixelRatio(c.pixelRatio);
        stroked.fill(Qt::transparent);
        {
            QPainter painter(&stroked);
            Sparkline::paintLine(painter, c.values, QSizeF(c.size), c.tint);
        }
        ASSERT_EQ(kept.size(), stroked.size());
        // The kept image must carry its ratio, or it would be drawn at twice the size on a screen
        // of ratio 2.
        EXPECT_EQ(kept.devicePixelRatio(), c.pixelRatio);
        EXPECT_EQ(differingPixels(kept, stroked), 0);
    }
}

TEST(CircularGauge, TheKeptTrackShowsExactlyWhatPaintingDirectlyWouldAndANewValueDrawsNoTrack)
{
    widgetApplication();
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.conf")));
    const QColor card(38, 48, 62);
    const struct {
        const char* what;
        double value;
        QSize size;
    } cases[] = {
        {"empty", 0, {132, 132}},
        {"a third", 0.33, {132, 132}},
        {"full", 1, {82, 82}},
        {"not a number", std::nan(""), {82, 82}},
        {"in a wide box", 0.71, {150, 96}},
    };
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (format == QImage::Format_RGB32 ? " on RGB32" : " on ARGB32"));
            OnACard scene(card, c.size, format);
            auto* gauge = new CircularGauge(c.value, QStringLiteral("CPU使用率"), TarvelLocalization(defaults));
            scene.place(gauge);
            // Track, arc and texts in the order they lie on each other. The texts come from the
            // gauge itself, as they depend on its title and language; the other two need just the
            // size and the value.
            EXPECT_EQ(scene.differenceFromPaintingDirectly([&](QPainter& painter) {
                CircularGauge::paintTrack(painter, QSizeF(c.size));
                CircularGauge::paintArc(painter, QSizeF(c.size), c.value);
                gauge->paintTexts(painter);
            }),
                      0);
        }
    }

    // A refresh changes the value, which draws the arc and the texts again but not the track.
    CardStandIn holder(card);
    holder.resize(146, 142);
    auto* gauge = new CircularGauge(0.2, QStringLiteral("CPU使用率"), TarvelLocalization(defaults), &holder);
    gauge->setGeometry(7, 5, 132, 132);
    // Only the size decides the track, so it is the one change of the three that draws it again.
    // The arc and the texts aren't counted here.
    expectDrawsAfterEachChange(holder, CircularGauge::trackDrawnCount, {
        {"a new value", [&] { gauge->setValue(0.9); }, 0},
        {"a new title", [&] { gauge->setTitle(QStringLiteral("CPU")); }, 0},
        {"a new size", [&] { gauge->resize(100, 100); }, 1},
    });
}

TEST(EmbossedIconButton, PressDimsAndShrinksThenEasesBack)
{
    widgetApplication();
    EmbossedIconButton button(QStringLiteral("arrow.clockwise"), 15, QFont::DemiBold, QSize(46, 38));
    button.show();
    EXPECT_EQ(button.size(), QSize(46, 38));
    EXPECT_EQ(button.pressAnimation().duration(), 150);
    const QEasingCurve curve = button.pressAnimation().easingCurve();
    // A linear curve would give 0.5 at half time.
    EXPECT_GT(curve.valueForProgress(0.5), 0.6) << "ease-out: most of the change happens early";
    EXPECT_DOUBLE_EQ(curve.valueForProgress(1.0), 1.0);

    // Sends the event straight to the button, at the middle of its 46 x 38, without involving the
    // real pointer. On a press the left button counts as held, on a release none does.
    const auto mouse = [&](QEvent::Type type) {
        const QPointF at(23, 19);
        QMouseEvent event(type, at, button.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &event);
    };
    mouse(QEvent::MouseButtonPress);
    // Waits for the exact end value, so the figures below are those of the finished animation and
    // not of a step on the way.
    ASSERT_TRUE(test::spinUntil([&] { return button.pressProgress() == 1.0; }));
    EXPECT_DOUBLE_EQ(button.currentOpacity(), 0.7);
    EXPECT_DOUBLE_EQ(button.currentScale(), 0.96);

    mouse(QEvent::MouseButtonRelease);
    // Checked before the event loop runs again, while the way back has just begun.
    EXPECT_EQ(button.pressAnimation().state(), QAbstractAnimation::Running) << "release animates, not jumps";
    ASSERT_TRUE(test::spinUntil([&] { return button.pressProgress() == 0.0; }));
    EXPECT_DOUBLE_EQ(button.currentOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(button.currentScale(), 1.0);
}

TEST(RaisedActionIcon, IsExactly41SquareWhateverTheSymbol)
{
    widgetApplication();
    // A known symbol of each shape, an unknown name and an empty one: the size may not depend on
    // whether there is a glyph to draw.
    for (const char* icon : {"cpu", "list.bullet.rectangle", "no.such.symbol", ""}) {
        SCOPED_TRACE(icon);
        RaisedActionIcon view{QString::fromUtf8(icon)};
        view.show();
        test::settle();
        EXPECT_EQ(view.size(), QSize(41, 41));
        EXPECT_EQ(view.sizeHint(), QSize(41, 41));
    }
    QWidget* framed = RaisedActionIcon::inFrame(QStringLiteral("cpu"), 48);
    framed->show();
    test::settle();
    EXPECT_EQ(framed->size(), QSize(48, 48));
    auto* icon = framed->findChild<RaisedActionIcon*>();
    ASSERT_NE(icon, nullptr);
    // 48 - 41 leaves 7 to share, which doesn't halve evenly: 3 go to the left and top, 4 to the
    // right and bottom.
    EXPECT_EQ(icon->geometry(), QRect(3, 3, 41, 41));
    // The frame was made without a parent, so the test deletes it, and the icon goes with it.
    delete framed;
}

// Pixels with any ink in an image.
int inked(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 40;
    return count;
}

TEST(Symbols, EveryNameTheViewsUseHasARenderedGlyph)
{
    widgetApplication();
    // An assertion, since without the font no glyph check below could say anything.
    ASSERT_TRUE(Symbols::fontAvailable()) << Symbols::fontPath;
    const QStringList used = {
        "antenna.radiowaves.left.and.right", "antenna.radiowaves.left.and.right.slash", "arrow.clockwise",
        "arrow.triangle.2.circlepath", "checkmark", "checkmark.circle", "checkmark.circle.fill", "chevron.down",
        "chevron.up", "circle.fill", "circle.slash", "clock", "cpu", "desktopcomputer", "exclamationmark",
        "exclamationmark.circle.fill", "exclamationmark.triangle", "exclamationmark.triangle.fill", "gearshape",
        "internaldrive", "iphone", "list.bullet.rectangle", "memorychip", "network", "person.2", "server.rack",
        "sparkles", "xmark", "xmark.circle", "xmark.octagon.fill",
    };
    // Equal in content and in order, so a symbol added to the kit has to be added to this list at
    // the same place.
    EXPECT_EQ(Symbols::names(), used);
    QSet<int> images;
    for (const QString& name : used) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(Symbols::hasGlyph(name));
        const QImage image = Symbols::pixmap(name, 16, QFont::Medium, Qt::white).toImage();
        // The box is larger than the symbol's size: 10 gives 12, as the next test checks, and 16
        // gives 19.2, here a full 20.
        EXPECT_EQ(image.size(), QSize(20, 20));
        EXPECT_GT(inked(image), 12);
        // Hashes the raw pixels, so two names with the same picture fall together in the set and
        // leave it smaller than the list.
        images.insert(int(qHash(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()))));
    }
    EXPECT_EQ(images.size(), used.size()) << "two names draw the same picture";
    EXPECT_FALSE(Symbols::codepoint(QStringLiteral("no.such.symbol")));
    // An unknown name draws nothing at all instead of a replacement box, which would look like a
    // real symbol on screen.
    EXPECT_EQ(inked(Symbols::pixmap(QStringLiteral("no.such.symbol"), 16, QFont::Medium, Qt::white).toImage()), 0);
}

TEST(Symbols, SizeAndWeightChangeTheDrawing)
{
    widgetApplication();
    const QString name = QStringLiteral("gearshape");
    // The three weights share name, size and colour, so a difference in ink can come from the
    // weight alone. The light one serves again below as the measure for the larger size.
    const int light = inked(Symbols::pixmap(name, 22, QFont::Light, Qt::white).toImage());
    const int semibold = inked(Symbols::pixmap(name, 22, QFont::DemiBold, Qt::white).toImage());
    const int bold = inked(Symbols::pixmap(name, 22, QFont::Bold, Qt::white).toImage());
    EXPECT_LT(light, semibold);
    EXPECT_LT(semibold, bold);
    EXPECT_GT(inked(Symbols::pixmap(name, 31, QFont::Light, Qt::white).toImage()), light);
    EXPECT_EQ(Symbols::symbolBox(10), QSizeF(12, 12));
}

}  // namespace
}  // namespace tarvel
