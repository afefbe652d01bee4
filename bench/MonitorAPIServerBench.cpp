// The API server's request handler without sockets: parsing, routing, session admission,
// building and encoding the bodies, framing.
#include "app/link/MonitorAPIServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include <benchmark/benchmark.h>

using namespace tarvel;

namespace {

// A busy parent: full histories, several running models and a full event list.
struct BusyParent {
    LocalMonitorSnapshot snapshot;
    std::vector<MonitorEvent> events;

    BusyParent()
    {
        snapshot.hostName = QStringLiteral("studio");
        snapshot.operatingSystem = QStringLiteral("Debian GNU/Linux 12 (bookworm) 6.1.0");
        snapshot.processorName = QStringLiteral("AMD Ryzen 9 7950X 16-Core Processor");
        snapshot.cpuUsage = 0.4321;
        snapshot.cpuCount = 32;
        snapshot.memoryUsedBytes = 41ull << 30;
        snapshot.memoryTotalBytes = 64ull << 30;
        snapshot.storageUsedBytes = 700ull << 30;
        snapshot.storageTotalBytes = 2000ull << 30;
        snapshot.downloadBytesPerSecond = 1234567.8;
        snapshot.uploadBytesPerSecond = 45678.9;
        snapshot.uptime = 123456.7;
        snapshot.refreshedAt = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 30; ++i) {
            snapshot.cpuHistory.push_back(0.01 * i);
            snapshot.memoryHistory.push_back(0.6);
            snapshot.storageHistory.push_back(0.35);
            snapshot.networkHistory.push_back(9.8);
        }
        snapshot.chatGPT = {true, true, QStringLiteral("Codex (Service)"), QStringLiteral("1.2.3"), 0.12, 512ull << 20};
        snapshot.ollama = {true, true, QStringLiteral("Ollama"), QStringLiteral("0.5.7"), 1.5, 6ull << 30};
        for (int i = 0; i < 6; ++i)
            snapshot.runningModels.push_back({QStringLiteral("Ollama:llama3.1:8b-%1").arg(i), QStringLiteral("llama3.1:8b"),
                                              QStringLiteral("Ollama"), 4920753328ull, 8192, QStringLiteral("100% GPU"),
                                              QStringLiteral("0.5.7"), 0.8, 5ull << 30});
        snapshot.isAvailable = true;
        for (int i = 0; i < 100; ++i) {
            MonitorEvent event;
            event.id = QUuid::createUuid();
            event.timestamp = snapshot.refreshedAt.addSecs(-i);
            event.time = MonitorEvent::formattedTime(event.timestamp);
            event.level = EventLevel::warning;
            event.source = QStringLiteral("メモリ");
            event.title = QStringLiteral("メモリ使用率が高くなりました");
            event.detail = QStringLiteral("使用率 86% / 空き 8.96 GB");
            events.push_back(event);
        }
    }

    MonitorAPISources sources() const
    {
        MonitorAPISources s;
        s.snapshot = [this]() -> const LocalMonitorSnapshot& { return snapshot; };
        s.events = [this]() -> const std::vector<MonitorEvent>& { return events; };
        return s;
    }
};

struct Harness {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("settings.conf"))};
    BusyParent parent;
    MonitorAPIServer server{parent.sources(), [this] {
                                MonitorAPIServerEnvironment env;
                                env.defaults = &defaults;
                                return env;
                            }()};
};

Harness& harness()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Harness h;
    return h;
}

void handle(benchmark::State& state, const QByteArray& request)
{
    Harness& h = harness();
    size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray response = h.server.handleRequest(request, QStringLiteral("10.8.0.2"));
        bytes = size_t(response.size());
        benchmark::DoNotOptimize(response.constData());
    }
    state.counters["responseBytes"] = double(bytes);
}

void BM_Snapshot(benchmark::State& state)
{
    handle(state, "GET /api/v1/snapshot HTTP/1.1\r\nHost: 10.8.0.1:48620\r\nAccept: application/json\r\n\r\n");
}
void BM_Events100(benchmark::State& state)
{
    handle(state, "GET /api/v1/events?limit=100 HTTP/1.1\r\nHost: 10.8.0.1:48620\r\n\r\n");
}
void BM_Status(benchmark::State& state)
{
    handle(state, "GET /api/v1/status HTTP/1.1\r\nHost: 10.8.0.1:48620\r\n\r\n");
}
void BM_NotFound(benchmark::State& state)
{
    handle(state, "GET /api/v1/nothing HTTP/1.1\r\n\r\n");
}
void BM_ParseOnly(benchmark::State& state)
{
    const QByteArray request = "GET /api/v1/events?limit=100 HTTP/1.1\r\nHost: 10.8.0.1:48620\r\n\r\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(MonitorAPIRequest::parse(request));
}

}  // namespace

BENCHMARK(BM_Snapshot);
BENCHMARK(BM_Events100);
BENCHMARK(BM_Status);
BENCHMARK(BM_NotFound);
BENCHMARK(BM_ParseOnly);
