// What a metric card's chart costs when a new value comes, as it does for every card at each
// refresh: its line drawn into the image the chart keeps, and the faint fill below it. Under
// callgrind (valgrind --tool=callgrind SparklineBench --benchmark_min_time=1) the counts per
// drawing do not depend on the machine's load.
#include "app/dashboards/kit/Sparkline.h"
#include "bench/WidgetApplication.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace tarvel;

namespace {

// A minute of a busy machine's CPU use at the two-second tick: 30 values that jump about.
std::vector<double> minuteOfHistory()
{
    std::vector<double> values;
    for (int i = 0; i < 30; ++i)
        values.push_back(0.35 + 0.3 * std::sin(i * 1.7) * std::cos(i * 0.3) + 0.05 * (i % 3));
    return values;
}

// The card's chart: 120 x 50 at the pixel ratio of the benchmark's argument.
const QSize chartSize(120, 50);
const QColor tint(90, 180, 250);

void BM_SparklineLine(benchmark::State& state)
{
    bench::widgetApplication();
    const std::vector<double> values = minuteOfHistory();
    const qreal ratio = qreal(state.range(0));
    for (auto _ : state) {
        const QImage line = Sparkline::lineImage(values, chartSize, ratio, tint);
        benchmark::DoNotOptimize(line.constBits());
    }
}
BENCHMARK(BM_SparklineLine)->Arg(1)->Arg(2);

void BM_SparklineArea(benchmark::State& state)
{
    bench::widgetApplication();
    const std::vector<double> values = minuteOfHistory();
    const qreal ratio = qreal(state.range(0));
    for (auto _ : state) {
        QImage area(chartSize * ratio, QImage::Format_ARGB32_Premultiplied);
        area.setDevicePixelRatio(ratio);
        area.fill(Qt::transparent);
        QPainter painter(&area);
        Sparkline::paintArea(painter, values, QSizeF(chartSize), tint);
        painter.end();
        benchmark::DoNotOptimize(area.constBits());
    }
}
BENCHMARK(BM_SparklineArea)->Arg(1)->Arg(2);

}  // namespace
