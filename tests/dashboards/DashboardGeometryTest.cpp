#include "DashboardWidgetTestSupport.h"

#include "app/dashboards/kit/AdaptiveGridLayout.h"
#include "app/dashboards/kit/CircularGauge.h"
#include "app/dashboards/kit/DashboardLabel.h"
#include "app/dashboards/kit/EqualHeightRowLayout.h"
#include "app/dashboards/kit/MonitorText.h"
#include "app/dashboards/kit/Sparkline.h"
#include "app/dashboards/child/ChildButtonStyles.h"
#include "app/dashboards/child/ChildConnectionPanel.h"
#include "app/dashboards/child/ChildEventsPanel.h"
#include "app/dashboards/child/ChildFooterGrid.h"
#include "app/dashboards/child/ChildHostCard.h"
#include "app/dashboards/child/ChildMetricsGrid.h"
#include "app/dashboards/parent/FooterView.h"
#include "app/dashboards/parent/MetricCard.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace tarvel {
namespace {

using test::DashboardWidgetTest;

TEST(Sparkline, PointsSpanTheBoxFromSmallestToLargest)
{
    const QSizeF box(120, 50);
    const struct {
        const char* name;
        std::vector<double> values;
        std::vector<QPointF> expected;
    } cases[] = {
        {"empty", {}, {}},
        {"one value sits at the bottom-left", {0.4}, {{0, 50}}},
        {"rising pair runs corner to corner", {0, 1}, {{0, 50}, {120, 0}}},
        {"constant series lies along the bottom", {0.3, 0.3, 0.3}, {{0, 50}, {60, 50}, {120, 50}}},
        // The span 0.005 counts as 0.01, so the larger value reaches only half the height.
        {"small span is raised to 0.01", {0.2, 0.205}, {{0, 50}, {120, 25}}},
        {"largest at the top, smallest at the bottom", {2, 0, 1}, {{0, 0}, {60, 50}, {120, 25}}},
        {"a value that is not a number is drawn at the bottom",
         {0, std::numeric_limits<double>::quiet_NaN(), 1},
         {{0, 50}, {60, 50}, {120, 0}}},
    };
    for (const auto& c : cases) {
        const QPolygonF points = Sparkline::points(c.values, box);
        ASSERT_EQ(points.size(), qsizetype(c.expected.size())) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(points[qsizetype(i)].x(), c.expected[i].x(), 1e-9) << c.name << " point " << i;
            EXPECT_NEAR(points[qsizetype(i)].y(), c.expected[i].y(), 1e-9) << c.name << " point " << i;
        }
    }
}

TEST(Sparkline, AreaClosesAlongTheBottomEdge)
{
    const QSizeF box(120, 50);
    const QPolygonF points = Sparkline::points({0, 1}, box);
    const QPainterPath area = Sparkline::areaPath(points, box);
    // Under the line from bottom-left to top-right: a triangle of half the box.
    EXPECT_TRUE(area.contains(QPointF(100, 45)));
    EXPECT_FALSE(area.contains(QPointF(20, 5)));
    EXPECT_TRUE(Sparkline::linePath(Sparkline::points({}, box)).isEmpty());
}

TEST(CircularGauge, PercentAndArc)
{
    const struct {
        double value;
        const char* percent;
        double arc;
    } cases[] = {
        {0, "0%", 0},         {0.125, "13%", 0.125}, {1, "100%", 1},
        {1.5, "150%", 1},     {-0.2, "-20%", 0},     {std::numeric_limits<double>::quiet_NaN(), "\u2014", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CircularGauge::percentText(c.value), QString::fromUtf8(c.percent)) << c.value;
        EXPECT_DOUBLE_EQ(CircularGauge::arcFraction(c.value), c.arc) << c.value;
    }
}

class FixedHeight : public QWidget {
public:
    explicit FixedHeight(int height) : m_height(height) {}
    QSize sizeHint() const override { return QSize(100, m_height); }

private:
    int m_height;
};

class DashboardLayouts : public DashboardWidgetTest {};

// The percentage is drawn inside the ring with space around it, never over or against it,
// in either frame the overview card gives the gauge: no text-white pixel on the ring or just
// inside it, whatever font stands in for the designed one. "100%" and "-20%" are the widest texts a load gives.
TEST_F(DashboardLayouts, GaugeTextStaysInsideTheRing)
{
    for (const int side : {100, 82}) {
        for (const double value : {1.0, -0.2}) {
            CircularGauge gauge(value, QStringLiteral("CPU使用率"), text());
            gauge.setFixedSize(side, side);
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            gauge.render(&image);
            int whiteOnRing = 0;
            const double centre = side / 2.0;
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    const double distance = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
                    // The 7-wide ring and two pixels of clear space inside it.
                    if (distance < centre - 9 || distance > centre - 1)
                        continue;
                    const QColor pixel = image.pixelColor(x, y);
                    if (std::min({pixel.red(), pixel.green(), pixel.blue()}) > 150)
                        ++whiteOnRing;
                }
            }
            EXPECT_EQ(whiteOnRing, 0) << CircularGauge::percentText(value).toStdString() << " in a " << side
                                      << " frame";
        }
    }
}

TEST_F(DashboardLayouts, EqualHeightRowGivesEveryItemTheSameWidthAndHeight)
{
    QWidget row;
    auto* layout = new EqualHeightRowLayout(16, &row);
    auto* short_ = new FixedHeight(80);
    auto* tall = new FixedHeight(200);
    layout->addWidget(short_);
    layout->addWidget(tall);
    EXPECT_EQ(layout->sizeHint().width(), 616);
    EXPECT_EQ(layout->minimumWidth(), 616);

    layOut(row, 716);
    EXPECT_EQ(short_->geometry(), QRect(0, 0, 350, 200));
    EXPECT_EQ(tall->geometry(), QRect(366, 0, 350, 200));

    // Below the minimum the columns keep 300 and reach past the bounds.
    EXPECT_EQ(layout->columnWidth(600), 300);
    EXPECT_EQ(layout->columnWidth(616), 300);
    EXPECT_EQ(EqualHeightRowLayout(16).sizeHint(), QSize(0, 0));
}

TEST_F(DashboardLayouts, AdaptiveGridFitsAsManyColumnsAsTheWidthHolds)
{
    EXPECT_EQ(AdaptiveGridLayout::columnCount(614, 300, 14), 2);
    EXPECT_EQ(AdaptiveGridLayout::columnCount(613, 300, 14), 1);
    EXPECT_EQ(AdaptiveGridLayout::columnCount(100, 300, 14), 1);
    EXPECT_EQ(AdaptiveGridLayout::columnCount(1334, 320, 14), 4);

    QWidget grid;
    auto* layout = new AdaptiveGridLayout(300, 14, 10, &grid);
    QList<FixedHeight*> cells{new FixedHeight(40), new FixedHeight(60), new FixedHeight(30)};
    for (auto* cell : cells)
        layout->addWidget(cell);
    layOut(grid, 614);
    EXPECT_EQ(cells[0]->geometry(), QRect(0, 0, 300, 40));
    EXPECT_EQ(cells[1]->geometry(), QRect(314, 0, 300, 60));
    EXPECT_EQ(cells[2]->geometry(), QRect(0, 70, 300, 30));
    EXPECT_EQ(grid.heightForWidth(614), 100);
    EXPECT_EQ(grid.heightForWidth(613), 40 + 60 + 30 + 2 * 10);
}

TEST_F(DashboardLayouts, LabelShrinksThenCutsOneLineAndLimitsWrappedLines)
{
    DashboardLabel detail(QString(200, u'あ'), MonitorText::font(10), Qt::white);
    detail.setMaximumLines(2);
    const QStringList lines = detail.linesAt(150);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("…")));
    EXPECT_EQ(detail.heightForWidth(150), detail.heightForWidth(10));  // never more than two lines

    DashboardLabel wrapping(QStringLiteral("短い"), MonitorText::font(10), Qt::white);
    wrapping.setMaximumLines(0);
    EXPECT_EQ(wrapping.linesAt(500), QStringList{QStringLiteral("短い")});
}

// The label keeps its lines for a few widths; whatever they depend on makes them new.
TEST_F(DashboardLayouts, LabelLinesFollowEveryChangeOfWhatTheyDependOn)
{
    const QString longText = QStringLiteral("一二三四五六七八九十一二三四五六七八九十");
    DashboardLabel label(longText, MonitorText::font(10), Qt::white);
    label.setMaximumLines(0);
    const int narrow = int(std::ceil(QFontMetricsF(label.font()).horizontalAdvance(QStringLiteral("一二三四五")))) + 1;
    // Widths asked for in turn, more of them than a label keeps.
    for (const int width : {narrow, 1000, narrow * 2, narrow * 3, 600, narrow, 1000})
        EXPECT_EQ(label.linesAt(width).join(QString()), longText) << width;
    EXPECT_EQ(label.linesAt(narrow).size(), 4);

    const struct {
        const char* what;
        std::function<void()> change;
        QString whole;  // the text the lines hold, when nothing is cut
        qsizetype lines;
        bool cut;
    } cases[] = {
        {"a new text", [&] { label.setText(QStringLiteral("短い")); }, QStringLiteral("短い"), 1, false},
        {"the longer text again", [&] { label.setText(longText); }, longText, 4, false},
        {"a font twice as large", [&] { label.setFont(MonitorText::font(20)); }, longText, 10, false},
        {"two lines at most", [&] { label.setMaximumLines(2); }, {}, 2, true},
        {"one line", [&] { label.setMaximumLines(1); }, {}, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        const QStringList lines = label.linesAt(narrow);
        EXPECT_EQ(lines.size(), c.lines) << lines.join(u'|').toStdString();
        if (c.cut)
            EXPECT_TRUE(lines.join(QString()).endsWith(u'…')) << lines.join(u'|').toStdString();
        else
            EXPECT_EQ(lines.join(QString()), c.whole);
    }
}

// A figure set every couple of seconds is measured once: the layout's size hints and the paint
// that follow use what setting it found.
TEST_F(DashboardLayouts, ANewTextIsMeasuredOnceForItsSizeItsLayoutAndItsPaint)
{
    QWidget holder;
    auto* column = new QVBoxLayout(&holder);
    auto* figure = new DashboardLabel(QStringLiteral("12.3 GB"), MonitorText::font(13), Qt::white);
    auto* note = new DashboardLabel(QStringLiteral("短い"), MonitorText::font(10), Qt::white);
    note->setMaximumLines(0);
    column->addWidget(figure);
    column->addWidget(note);
    layOut(holder, 160);
    QImage shown(holder.size(), QImage::Format_ARGB32_Premultiplied);
    holder.render(&shown);

    const struct {
        const char* what;
        DashboardLabel* label;
        QString text;
        int measures;
    } cases[] = {
        {"a figure as wide", figure, QStringLiteral("45.6 GB"), 1},
        {"a wider figure", figure, QStringLiteral("123.4 GB"), 1},
        {"the same figure again", figure, QStringLiteral("123.4 GB"), 0},
        // Whether it fits, and then where it is cut.
        {"a text too long for its line", figure, QString(40, u'あ'), 2},
        // Its width for the size hint, then its lines.
        {"a text that wraps", note, QString(30, u'あ'), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = DashboardLabel::measuredCount();
        c.label->setText(c.text);
        test::settle();
        holder.render(&shown);
        EXPECT_EQ(DashboardLabel::measuredCount() - before, c.measures);
    }
}

// The painted label that shows `text` in `widget`.
DashboardLabel* labelShowing(QWidget& widget, const QString& text)
{
    for (DashboardLabel* label : widget.findChildren<DashboardLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

// Whether the label shows its whole text at its width, on at most `lines` lines.
::testing::AssertionResult showsWhole(const DashboardLabel* label, qsizetype lines)
{
    if (!label)
        return ::testing::AssertionFailure() << "no such label";
    const QStringList shown = label->linesAt(label->width());
    if (shown.join(QString()).contains(u'…') || shown.size() > lines)
        return ::testing::AssertionFailure() << "\"" << label->text().toStdString() << "\" shows as \""
                                             << shown.join(u'|').toStdString() << "\" at " << label->width();
    return ::testing::AssertionSuccess();
}

const QString longSystem = QStringLiteral("Debian GNU/Linux 12 (bookworm) 6.1.0-28-amd64");

TEST_F(DashboardLayouts, LongTextsShowWholeWhereThereIsRoom)
{
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        setLanguage(language);
        // The parent's footer across a 1500 window: the system's name on one line, and the
        // status beside it too.
        FooterView footer(text());
        LocalMonitorSnapshot snapshot;
        snapshot.hostName = QStringLiteral("studio-parent");
        snapshot.operatingSystem = longSystem;
        snapshot.isAvailable = true;
        footer.setValues(text().localized(QStringLiteral("このMac（ローカル）")), snapshot);
        layOut(footer, 1464);
        EXPECT_TRUE(showsWhole(labelShowing(footer, longSystem), 1));
        EXPECT_TRUE(showsWhole(labelShowing(footer, footer.statusText()), 1));

        // The child's footer in the wide window's column.
        ChildFooterGrid childFooter(text());
        MonitorAPIHost host{QStringLiteral("studio-parent"), longSystem, QStringLiteral("AMD Ryzen 9 7950X"), true,
                            std::nullopt};
        childFooter.setValues(host, QDateTime(QDate(2026, 5, 1), QTime(9, 41)));
        layOut(childFooter, 1000);
        EXPECT_TRUE(showsWhole(labelShowing(childFooter, longSystem), 1));

        // A memory card where the medium arrangement puts three in a row.
        Metric memory{text().localized(QStringLiteral("メモリ")), QStringLiteral("4%"),
                      QStringLiteral("967.18 MB / 23.54 GB"), QStringLiteral("memorychip"), Qt::white, {}, QString()};
        MetricCard card(memory, text());
        layOut(card, 346);
        EXPECT_TRUE(showsWhole(labelShowing(card, memory.detail), 1));

        // The child's host card in the wide window at its narrowest (1200): both capsules
        // whole, the processor's below the system's.
        ChildHostCard hostCard(text());
        hostCard.setHost(host);
        layOut(hostCard, 440);
        EXPECT_TRUE(showsWhole(labelShowing(hostCard, longSystem), 1));
        EXPECT_TRUE(showsWhole(labelShowing(hostCard, host.processorName), 1));

        // The child's metric tiles across the compact window at its narrowest (800 wide): the
        // byte pairs whole, in fewer columns where four would cut them.
        ChildMetricsGrid metrics;
        const std::vector<ChildMetric> tiles{
            {QStringLiteral("cpu"), QStringLiteral("CPU"), QStringLiteral("100%"), Qt::white, QStringLiteral("コア数 8")},
            {QStringLiteral("memorychip"), QStringLiteral("メモリ"), QStringLiteral("17%"), Qt::white,
             QStringLiteral("3.99 GB / 23.54 GB")},
            {QStringLiteral("internaldrive"), QStringLiteral("ストレージ"), QStringLiteral("33%"), Qt::white,
             QStringLiteral("34.1 GB / 102.7 GB")},
            {QStringLiteral("network"), QStringLiteral("通信"), QStringLiteral("↑ 0 bps"), Qt::white,
             QStringLiteral("↓ 0 bps")}};
        metrics.setMetrics(tiles);
        layOut(metrics, 772);
        for (const ChildMetric& tile : tiles)
            EXPECT_TRUE(showsWhole(labelShowing(metrics, tile.detail), 1));

        // A child's event title in the narrow events column wraps rather than being cut.
        MonitorAPIEvent event;
        event.id = QUuid::createUuid();
        event.time = QStringLiteral("09:41:00");
        event.level = QStringLiteral("WARN");
        event.title = QStringLiteral("CPU関連の異常終了記録を確認できませんでした（権限がありません）");
        event.detail = QStringLiteral("detail");
        ChildEventRow row(event, text());
        layOut(row, 280);
        EXPECT_TRUE(showsWhole(labelShowing(row, row.titleText()), 3));

        // The connection panel's buttons in the narrow column: neither label wraps.
        ChildConnectionPanel panel(text());
        layOut(panel, 268);
        EXPECT_EQ(panel.connectButton().height(), ChildStyledButton::minimumHeight) << panel.connectButton().text().toStdString();
        EXPECT_EQ(panel.disconnectButton().height(), ChildStyledButton::minimumHeight);
    }
}

TEST_F(DashboardLayouts, WrappedLabelKeepsABracketedNoteWhole)
{
    const QString text = QStringLiteral("このMac（ローカル）");
    DashboardLabel label(text, MonitorText::font(10, QFont::Medium, MonitorText::Design::Monospaced), Qt::white);
    label.setMaximumLines(0);
    const QFontMetricsF metrics(label.font());
    // Room for everything up to the middle of the note, not for all of it.
    const int width = int(std::ceil(metrics.horizontalAdvance(QStringLiteral("このMac（ロー")))) + 1;
    ASSERT_LT(width, metrics.horizontalAdvance(text));
    const QStringList lines = label.linesAt(width);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("このMac"), QStringLiteral("（ローカル）")}));
    EXPECT_EQ(label.linesAt(1000), QStringList{text});
}

}  // namespace
}  // namespace tarvel
