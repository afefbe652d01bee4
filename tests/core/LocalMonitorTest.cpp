/*
 * Tests the monitor's sampling: the static arithmetic for CPU, network and histories first, then
 * whole passes. Those tests build the monitor over fake metrics, host, clock, memory pressure
 * sources and timers, so a reading changes or a second passes only when a test says so. A pass
 * goes from the metrics to the snapshot and also asks the service client for the CPU status, where
 * the gated client can hold it. metrics->reads serves as the count of passes that really ran, and
 * figures such as CPU load need two passes with the counters raised in between.
 */
#include "app/core/LocalMonitor.h"
#include "app/core/texts/TarvelLocalization.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/ManualTimers.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTimer>

#include <gtest/gtest.h>

using namespace tarvel;
using namespace tarvel::test;

namespace {

using CPU = MonitorSampler::CPUCounterSample;
using Net = MonitorSampler::NetworkCounterSample;

// A CPU-status request that waits until the test opens the gate.
class GatedServiceClient final : public AIProcessMonitorClient {
public:
    // Single shot, so the gate stays open once it has fired; a repeating timer would be active
    // again at once and hold the next request.
    GatedServiceClient() { gate.setSingleShot(true); }
    QTimer gate;
    int statusRequests = 0;

    void close() { gate.start(24 * 3600 * 1000); }
    // Restarting the timer with 0 ms fires it on the next turn of the event loop, which resumes a
    // waiting request; the test must therefore let events run after open().
    void open() { gate.start(0); }

    QCoro::Task<std::optional<AIProcessMonitorSnapshot>> snapshot(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QVariantMap>> readCPUStatus() override
    {
        ++statusRequests;
        if (gate.isActive())
            co_await gate;
        co_return std::nullopt;
    }
};

class LocalMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        ASSERT_TRUE(settingsFolder.isValid());
        defaults = std::make_unique<UserDefaults>(settingsFolder.filePath(QStringLiteral("defaults.conf")));
    }

    // The monitor gets plain pointers to the fixture's clock, host and defaults, so it must not
    // outlive them. Without an argument the environment holds a null client, and passes still have
    // to finish.
    std::unique_ptr<LocalMonitor> makeMonitor(std::shared_ptr<AIProcessMonitorClient> client = nullptr)
    {
        LocalMonitorEnvironment env;
        env.metrics = metrics;
        env.memoryPressureSources = pressure.factory();
        env.clock = &clock;
        env.host = &host;
        env.defaults = defaults.get();
        env.aiProcessClient = std::move(client);
        env.historyDirectory = settingsFolder.filePath(QStringLiteral("DailyHistory"));
        env.refreshTimers = ticks.factory();
        return std::make_unique<LocalMonitor>(std::move(env));
    }

    QTemporaryDir settingsFolder;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<FakeSystemMetrics> metrics = std::make_shared<FakeSystemMetrics>();
    FakeMemoryPressureSources pressure;
    FakeHostInfo host;
    FakeClock clock;
    ManualTimers ticks;
};

TEST(LocalMonitorReaders, CPUUsageFromTickPairs)
{
    const quint64 big = (1ull << 31) + 5;
    // The counters are total ticks, then idle ticks, and usage is the share that was not idle. For
    // 1000, 500 to 1400, 800 the total grows by 400 and idle by 300, giving 1 - 300/400 = 0.25. An
    // idle counter that went back counts as no idle growth, and one that grew more than the total
    // gives no load.
    struct Case {
        const char* name;
        std::optional<CPU> from, to;
        double expected;
    } cases[] = {
        {"no previous sample", std::nullopt, CPU{200, 100}, 0},
        {"no new sample", CPU{100, 50}, std::nullopt, 0},
        {"total went back", CPU{200, 100}, CPU{150, 120}, 0},
        {"totals equal", CPU{200, 100}, CPU{200, 100}, 0},
        {"quarter busy", CPU{1000, 500}, CPU{1400, 800}, 0.25},
        {"idle went back counts as fully busy", CPU{1000, 500}, CPU{1400, 400}, 1.0},
        {"idle delta above total delta", CPU{1000, 500}, CPU{1100, 900}, 0.0},
        {"counters at and above 2^31", CPU{big, big / 2}, CPU{big + 100, big / 2 + 60}, 0.4},
        {"counters above 2^32", CPU{(1ull << 33), 1ull << 32}, CPU{(1ull << 33) + 10, (1ull << 32) + 9}, 0.1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MonitorSampler::cpuUsage(c.from, c.to), c.expected, 1e-12) << c.name;
}

TEST(LocalMonitorReaders, NetworkRates)
{
    const QDateTime t0 = QDateTime(QDate(2026, 1, 1), QTime(12, 0), QTimeZone::utc());
    // Each direction is its byte growth divided by the seconds between the samples, with 0.1 s as
    // the least interval: 100 bytes in 0.05 s give 100 / 0.1 = 1000. A counter that went back
    // makes its own direction 0 and leaves the other alone, so 5000 to 10 received gives 0 while
    // 100 to 300 sent over 2 s gives 100.
    struct Case {
        const char* name;
        std::optional<Net> from, to;
        double download, upload;
    } cases[] = {
        {"no previous sample", std::nullopt, Net{10, 10, t0}, 0, 0},
        {"one second", Net{1000, 500, t0}, Net{3000, 1500, t0.addSecs(1)}, 2000, 1000},
        {"0.05 s apart counts as 0.1 s", Net{0, 0, t0}, Net{100, 10, t0.addMSecs(50)}, 1000, 100},
        {"clock went back counts as 0.1 s", Net{0, 0, t0}, Net{100, 10, t0.addSecs(-5)}, 1000, 100},
        {"received counter reset", Net{5000, 100, t0}, Net{10, 300, t0.addSecs(2)}, 0, 100},
        {"sent counter reset", Net{100, 5000, t0}, Net{300, 10, t0.addSecs(2)}, 100, 0},
        {"above 4 GiB is ordinary", Net{5ull << 30, 0, t0}, Net{(5ull << 30) + 4096, 0, t0.addSecs(2)}, 2048, 0},
    };
    for (const Case& c : cases) {
        const auto rates = MonitorSampler::networkRates(c.from, c.to);
        EXPECT_DOUBLE_EQ(rates.download, c.download) << c.name;
        EXPECT_DOUBLE_EQ(rates.upload, c.upload) << c.name;
    }
}

TEST(LocalMonitorReaders, HistoryKeepsTheNewestThirty)
{
    std::vector<double> series;
    // The series is moved in and replaced by the result on each turn; of the values 0 to 44 the
    // oldest 15 fall out.
    for (int i = 0; i < 45; ++i)
        series = MonitorSampler::appendingHistoryValue(i, std::move(series));
    ASSERT_EQ(series.size(), 30u);
    EXPECT_EQ(series.front(), 15);
    EXPECT_EQ(series.back(), 44);
}

TEST_F(LocalMonitorTest, FirstPassHasNoRatesAndTwoHistoryValues)
{
    auto monitor = makeMonitor();
    EXPECT_FALSE(monitor->snapshot().isAvailable);
    run(monitor->refresh());

    const LocalMonitorSnapshot& s = monitor->snapshot();
    EXPECT_TRUE(s.isAvailable);
    EXPECT_FALSE(s.unavailableReason);
    // CPU load and network rates are differences from an earlier reading, which the first pass
    // does not have.
    EXPECT_EQ(s.cpuUsage, 0);
    EXPECT_EQ(s.downloadBytesPerSecond, 0);
    EXPECT_EQ(s.uploadBytesPerSecond, 0);
    // A leading 0 comes before the first real value, so a history has two points after one pass.
    for (const auto* history : {&s.cpuHistory, &s.memoryHistory, &s.storageHistory, &s.networkHistory}) {
        ASSERT_EQ(history->size(), 2u);
        EXPECT_EQ(history->front(), 0.0);
    }
    EXPECT_DOUBLE_EQ(s.memoryHistory.back(), 0.5);
    EXPECT_DOUBLE_EQ(s.storageHistory.back(), 0.5);
    EXPECT_EQ(s.hostName, "Test Machine");
    EXPECT_EQ(s.processorName, "Test CPU");
    EXPECT_EQ(s.cpuCount, 4);
    EXPECT_EQ(s.memoryUsedBytes, 8ull << 30);
    EXPECT_EQ(s.refreshedAt, clock.now());
    EXPECT_EQ(s.chatGPT.appName, "Codex (Service)");
    EXPECT_FALSE(s.chatGPT.isRunning);
    EXPECT_EQ(s.ollama.appName, "Ollama");
}

TEST_F(LocalMonitorTest, LaterPassesMeasureSinceThePreviousOneAndCapHistories)
{
    auto monitor = makeMonitor();
    run(monitor->refresh());

    clock.advance(2);
    metrics->addTicks(300, 100);    // 75 % busy
    metrics->addBytes(250000, 0);   // 125,000 B/s = 1 Mbit/s
    run(monitor->refresh());
    EXPECT_DOUBLE_EQ(monitor->snapshot().cpuUsage, 0.75);
    EXPECT_DOUBLE_EQ(monitor->snapshot().downloadBytesPerSecond, 125000);
    EXPECT_DOUBLE_EQ(monitor->snapshot().networkHistory.back(), 1.0);

    // 42 passes in all, enough to exceed the limit of 30 in both histories.
    for (int i = 0; i < 40; ++i) {
        clock.advance(2);
        run(monitor->refresh());
    }
    EXPECT_EQ(monitor->snapshot().cpuHistory.size(), 30u);
    EXPECT_EQ(monitor->snapshot().networkHistory.size(), 30u);
}

TEST_F(LocalMonitorTest, FailedReadsGiveZeroesAndNoHostName)
{
    metrics->processors.reset();
    metrics->interfaces.reset();
    metrics->memory.reset();
    metrics->swap.reset();
    metrics->fileSystem.reset();
    host.prettyName.reset();
    auto monitor = makeMonitor();
    // One pass would report zero rates even with good readings, so the second is needed to show
    // that failed counters give zero too.
    run(monitor->refresh());
    clock.advance(2);
    run(monitor->refresh());

    const LocalMonitorSnapshot& s = monitor->snapshot();
    EXPECT_EQ(s.cpuUsage, 0);
    EXPECT_EQ(s.downloadBytesPerSecond, 0);
    EXPECT_EQ(s.memoryUsedBytes, 0u);
    // The installed memory comes from the host information when the memory reading fails, so the
    // total stays known.
    EXPECT_EQ(s.memoryTotalBytes, host.memoryBytes);
    EXPECT_EQ(s.storageUsedBytes, 0u);
    EXPECT_EQ(s.storageTotalBytes, 0u);
    EXPECT_EQ(s.storageFraction(), 0);
    EXPECT_EQ(s.swapUsedBytes, 0u);
    EXPECT_EQ(s.hostName, "test-host");
}

TEST_F(LocalMonitorTest, MemoryAndStorageUsageClampAtZero)
{
    // Used is total minus available; with unsigned counts 16 GiB minus 20 GiB would wrap to a huge
    // number instead of the 0 expected below.
    metrics->memory = MemoryStatistics{16ull << 30, 20ull << 30};  // more available than installed
    metrics->fileSystem = FileSystemCapacity{100, 250};             // more free than total
    metrics->swap = SwapUsage{4096, 1024};
    auto monitor = makeMonitor();
    run(monitor->refresh());
    EXPECT_EQ(monitor->snapshot().memoryUsedBytes, 0u);
    EXPECT_EQ(monitor->snapshot().storageUsedBytes, 0u);
    EXPECT_EQ(monitor->snapshot().storageTotalBytes, 100u);
    EXPECT_EQ(monitor->snapshot().swapUsedBytes, 1024u);
    EXPECT_EQ(monitor->snapshot().swapTotalBytes, 4096u);
}

TEST_F(LocalMonitorTest, ARequestWhileAPassWaitsIsDropped)
{
    auto client = std::make_shared<GatedServiceClient>();
    auto monitor = makeMonitor(client);
    client->close();

    monitor->requestRefresh();
    ASSERT_TRUE(spinUntil([&] { return client->statusRequests == 1; }));
    monitor->requestRefresh();  // a tick arriving while the pass waits for the CPU status
    // Gives a wrongly started second pass time to read the metrics, since a missing read could
    // otherwise just be a late one.
    settle();
    EXPECT_EQ(metrics->reads, 1);

    client->open();
    ASSERT_TRUE(spinUntil([&] { return !client->gate.isActive(); }));
    // The gate has fired, but the waiting pass may still have to resume and end; a request before
    // that would be dropped as well.
    settle();
    monitor->requestRefresh();  // the next tick runs
    ASSERT_TRUE(spinUntil([&] { return metrics->reads == 2; }));
}

TEST_F(LocalMonitorTest, AMonitorDestroyedWhileAPassWaitsIsLeftAlone)
{
    auto client = std::make_shared<GatedServiceClient>();
    auto monitor = makeMonitor(client);
    client->close();
    monitor->start();
    ASSERT_TRUE(spinUntil([&] { return client->statusRequests == 1; }));

    monitor.reset();  // the pass still waits for the CPU status
    client->open();
    ASSERT_TRUE(spinUntil([&] { return !client->gate.isActive(); }));
    settle();
    EXPECT_EQ(metrics->reads, 1);
}

TEST_F(LocalMonitorTest, ALevelOfTheStoppedSourceIsNotTheFirstLevelOfTheNextStart)
{
    auto monitor = makeMonitor();
    monitor->start();
    FakeMemoryPressureSource* first = *pressure.last;
    // The level reaches the monitor's handling later, so stop() comes first. If this level still
    // counted after the restart, normal would be the first level and warning a change from it,
    // which raises an event.
    first->deliver(MemoryPressureLevel::normal);
    monitor->stop();  // before that level was handled
    monitor->start();
    (*pressure.last)->deliver(MemoryPressureLevel::warning);
    settle();

    EXPECT_EQ(monitor->snapshot().memoryPressure, MemoryPressureState::warning);
    const QString raised = TarvelLocalization(*defaults).localized(QStringLiteral("メモリープレッシャーが黄色になりました"));
    for (const MonitorEvent& event : monitor->events())
        EXPECT_NE(event.title, raised) << "the first level after a start raised an event";
    monitor->stop();
}

TEST_F(LocalMonitorTest, StartTwiceKeepsOneTimerAndOneSource)
{
    auto monitor = makeMonitor();
    monitor->start();
    // The second call must leave the running timer and source as they are; another timer would
    // double the passes.
    monitor->start();
    EXPECT_TRUE(monitor->isRunning());
    EXPECT_EQ(ticks.running(), 1);
    EXPECT_EQ(*pressure.made, 1);
    ASSERT_NE(*pressure.last, nullptr);
    EXPECT_TRUE((*pressure.last)->resumed);
    ASSERT_TRUE(spinUntil([&] { return monitor->snapshot().isAvailable; }));

    monitor->stop();
    EXPECT_FALSE(monitor->isRunning());
}

TEST_F(LocalMonitorTest, StopThenStartMeasuresOverThePause)
{
    auto monitor = makeMonitor();
    monitor->start();
    ASSERT_TRUE(spinUntil([&] { return metrics->reads == 1; }));
    monitor->stop();
    // A copy, so the history length from before the pause is still there to compare after the next
    // pass.
    const LocalMonitorSnapshot kept = monitor->snapshot();

    clock.advance(60);
    // Over the 60 seconds, 100 busy of 400 ticks is 0.25, 6000 bytes received is 100 per second
    // and 600 sent is 10.
    metrics->addTicks(100, 300);
    metrics->addBytes(6000, 600);
    const int readsBefore = metrics->reads;
    monitor->start();
    ASSERT_TRUE(spinUntil([&] { return metrics->reads == readsBefore + 1; }));
    monitor->stop();

    EXPECT_DOUBLE_EQ(monitor->snapshot().cpuUsage, 0.25);
    EXPECT_DOUBLE_EQ(monitor->snapshot().downloadBytesPerSecond, 100);
    EXPECT_DOUBLE_EQ(monitor->snapshot().uploadBytesPerSecond, 10);
    EXPECT_EQ(monitor->snapshot().cpuHistory.size(), kept.cpuHistory.size() + 1);
}

TEST_F(LocalMonitorTest, TheTimerRefreshesEveryTwoSeconds)
{
    using namespace std::chrono_literals;
    auto monitor = makeMonitor();
    monitor->start();
    ASSERT_TRUE(spinUntil([&] { return metrics->reads == 1; }));  // the first pass at once
    // One millisecond short of the interval must do nothing, which tells a two-second timer from a
    // slightly faster one.
    ticks.advance(1999ms);
    EXPECT_EQ(metrics->reads, 1);
    ticks.advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return metrics->reads == 2; }));
    ticks.advance(2000ms);
    ASSERT_TRUE(spinUntil([&] { return metrics->reads == 3; }));

    monitor->stop();
    EXPECT_EQ(ticks.running(), 0);
    ticks.advance(10s);
    EXPECT_EQ(metrics->reads, 3);
}

}  // namespace
