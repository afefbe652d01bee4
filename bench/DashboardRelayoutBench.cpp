// Live resizing of the two dashboards, shown on the offscreen platform (or the display the
// environment names): each run lays the dashboard out at 40 widths in turn, down the range
// and back up (the parent's range spans its three arrangements), and reports the median and
// 95th percentile of one relayout (the resize with the layout work it posts). With the
// argument 1 each step also paints the whole window, as a live resize on a desktop does: the
// step a user waits for.
//
// Each run also reports the minor page faults per relayout: a step that takes fresh pages
// (a window-sized buffer the platform reallocates at every size) costs several times an
// ordinary one, and those steps set the 95th percentile.
//
// The parent dashboard shows this machine as its monitor reads it; the child dashboard shows
// a busy parent served on loopback.
#include "app/core/LocalMonitor.h"
#include "app/dashboards/child/ChildMonitorView.h"
#include "app/dashboards/kit/InitialWindowFrameConfigurator.h"
#include "app/dashboards/parent/ContentView.h"
#include "app/link/ChildMonitorRuntime.h"
#include "app/link/MonitorAPIClient.h"
#include "app/link/MonitorAPIServer.h"
#include "bench/BusyParent.h"
#include "bench/WidgetApplication.h"
#include "platform/linux/LinuxHostInfo.h"
#include "platform/linux/LinuxSystemMetrics.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <set>

#include <sys/resource.h>

using namespace tarvel;

namespace {

constexpr int widthsPerSweep = 40;

void spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

double threadMilliseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

long threadMinorFaults()
{
    rusage usage {};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, std::size_t(fraction * double(values.size() - 1) + 0.5));
    return values[index];
}

// Sweeps the widths, alternating direction, and reports per-relayout percentiles; the
// benchmark's argument says whether each step paints the whole window too.
void sweep(benchmark::State& state, QWidget& view, int widest, int narrowest, int height,
           const std::function<int()>& arrangement = {})
{
    const bool paints = state.range(0) != 0;
    std::vector<int> widths;
    for (int i = 0; i < widthsPerSweep; ++i)
        widths.push_back(widest - (widest - narrowest) * i / (widthsPerSweep - 1));
    std::vector<double> times;
    std::vector<double> cpuTimes;
    // The steps that took fresh pages for at least a quarter of a window-sized buffer, apart
    // from the others: the platform's new buffer, not our layout or paint, sets their cost.
    std::vector<double> cpuTimesWithoutFreshBuffer;
    std::size_t freshBufferSteps = 0;
    QElapsedTimer timer;
    long faults = 0;
    // Which arrangements the sweep showed, to be sure it reaches each.
    std::set<int> arrangements;
    for (auto _ : state) {
        for (const int width : widths) {
            timer.start();
            const double cpuStart = threadMilliseconds();
            const long faultsBefore = threadMinorFaults();
            view.resize(width, height);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            if (paints)
                view.repaint();
            const double cpu = threadMilliseconds() - cpuStart;
            const long stepFaults = threadMinorFaults() - faultsBefore;
            cpuTimes.push_back(cpu);
            faults += stepFaults;
            const long windowPages = long(width) * height * 4 / 4096;
            if (stepFaults * 4 >= windowPages)
                ++freshBufferSteps;
            else
                cpuTimesWithoutFreshBuffer.push_back(cpu);
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (arrangement)
                arrangements.insert(arrangement());
        }
        std::reverse(widths.begin(), widths.end());
        // Painting and other queued work happen between sweeps, outside the measurement.
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["p50_ms"] = percentile(times, 0.50);
    state.counters["p95_ms"] = percentile(times, 0.95);
    state.counters["p50_cpu_ms"] = percentile(cpuTimes, 0.50);
    state.counters["p95_cpu_ms"] = percentile(cpuTimes, 0.95);
    if (!cpuTimesWithoutFreshBuffer.empty())
        state.counters["p95_cpu_ms_no_fresh_buffer"] = percentile(cpuTimesWithoutFreshBuffer, 0.95);
    state.counters["fresh_buffer_steps"] = double(freshBufferSteps);
    state.counters["relayouts"] = double(times.size());
    state.counters["minor_faults_per_relayout"] = double(faults) / double(times.size());
    if (arrangement)
        state.counters["arrangements"] = double(arrangements.size());
}

void BM_ParentDashboardRelayout(benchmark::State& state)
{
    bench::widgetApplication();
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.conf")));
    auto host = std::make_shared<LinuxHostInfo>();
    LocalMonitorEnvironment env;
    env.metrics = std::make_shared<LinuxSystemMetrics>();
    env.clock = &Clock::system();
    env.host = host.get();
    env.defaults = &defaults;
    env.historyDirectory = folder.filePath(QStringLiteral("DailyHistory"));
    LocalMonitor monitor(std::move(env));
    monitor.start();
    spinUntil([&] { return monitor.snapshot().isAvailable; });

    ContentView view({&monitor, nullptr, nullptr, &defaults});
    view.resize(1700, 1000);
    view.show();
    spinUntil([&] { return view.windowConfigurator().hasConfiguredWindow(); });
    QCoreApplication::processEvents();
    // Down to the narrowest window a small screen allows, so that the sweep passes through all
    // three arrangements: wide from 1450, medium from 900, compact below.
    sweep(state, view, 1700, 736, 1000, [&] { return int(view.arrangement()); });
    monitor.stop();
}

// Admits the loopback child.
class AdmitsEveryPeer final : public NetworkInterfaces {
public:
    bool arrivesThroughTunnel(qintptr) const override { return true; }
};

void BM_ChildDashboardRelayout(benchmark::State& state)
{
    bench::widgetApplication();
    QTemporaryDir folder;
    UserDefaults parentDefaults(folder.filePath(QStringLiteral("parent.conf")));
    UserDefaults childDefaults(folder.filePath(QStringLiteral("child.conf")));
    bench::BusyParent parent;
    MonitorAPIServerEnvironment serverEnv;
    serverEnv.clock = &Clock::system();
    serverEnv.defaults = &parentDefaults;
    serverEnv.port = 0;
    serverEnv.interfaces = std::make_shared<AdmitsEveryPeer>();
    MonitorAPIServer server(parent.sources(), serverEnv);
    server.start();

    QNetworkAccessManager network;
    ChildMonitorRuntime runtime({&childDefaults, MonitorAPIClient::networkLoader(network), std::chrono::hours(1)});
    ChildMonitorView view(runtime, childDefaults);
    runtime.connectTo(QStringLiteral("127.0.0.1:%1").arg(server.listeningPort()));
    spinUntil([&] { return runtime.snapshot().has_value() && !runtime.isLoading(); });
    if (!runtime.snapshot())
        state.SkipWithError("the child got no snapshot from the loopback parent");

    view.resize(1600, 1000);
    view.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    sweep(state, view, 1600, 700, 1000);
}

}  // namespace

BENCHMARK(BM_ParentDashboardRelayout)->Unit(benchmark::kMillisecond)->Iterations(10)->Arg(0)->Arg(1);
BENCHMARK(BM_ChildDashboardRelayout)->Unit(benchmark::kMillisecond)->Iterations(10)->Arg(0)->Arg(1);
