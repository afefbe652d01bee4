// The API server's request handler without sockets: parsing, routing, session admission,
// building and encoding the bodies, framing.
#include "app/link/MonitorAPIServer.h"
#include "bench/BusyParent.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tarvel;
using tarvel::bench::BusyParent;

namespace {

// Members are built in this order and destroyed in reverse: the settings file needs the folder's
// path, and the server is given the parent's sources and a pointer to the defaults, so it must
// come last.
struct Harness {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("settings.conf"))};
    BusyParent parent;
    MonitorAPIServer server{parent.sources(), [this] {
                                MonitorAPIServerEnvironment env;
                                env.clock = &Clock::system();
                                env.defaults = &defaults;
                                return env;
                            }()};
};

Harness& harness()
{
    // QCoreApplication keeps references to argc and argv, so these are static too. The application
    // is made before the harness and therefore outlives it at exit.
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Harness h;
    return h;
}

void handle(benchmark::State& state, const QByteArray& request)
{
    // Fetched before the timed loop, so the first benchmark to come here does not count the
    // building of the server. Later ones reuse that server with whatever state earlier requests
    // left in it.
    Harness& h = harness();
    size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray response = h.server.handleRequest(request, QStringLiteral("10.8.0.2"));
        bytes = size_t(response.size());
        benchmark::DoNotOptimize(response.constData());
    }
    // The size of the last response, not a sum over the iterations.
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
    // The same bytes as BM_Events100 sends, so the two times can be compared; this one needs no
    // harness.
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
