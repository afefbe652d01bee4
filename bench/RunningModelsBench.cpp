#include "app/core/applications/RunningModelsCollector.h"
#include "platform/UserDefaults.h"
#include "tests/support/FakeAIServiceClients.h"
#include "tests/support/FakeOllamaServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace tarvel;

class Applications final : public RunningApplications {
public:
    std::vector<RunningApplication> runningApplications() override { return applications; }
    std::vector<RunningApplication> applications;
};

class Usage final : public ProcessUsage {
public:
    std::optional<ProcessUsageReading> read(qint64) override { return ProcessUsageReading{cpu += 10'000'000, 300'000'000}; }
    quint64 cpu = 0;
};

// A collector over in-process service clients, a handful of running applications (two of
// them recognised, one sampled per process) and a loopback Ollama server with two models.
struct Harness {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.conf"))};
    test::FakeOllamaServer server;
    std::shared_ptr<test::FakeAIProcessClient> client = std::make_shared<test::FakeAIProcessClient>();
    std::shared_ptr<Applications> applications = std::make_shared<Applications>();
    LocalMonitorSnapshot published;
    std::unique_ptr<RunningModelsCollector> collector;
    int publications = 0;

    Harness()
    {
        server.body = R"({"models":[{"name":"llama3.2:3b","model":"llama3.2:3b","size":3355443200,"size_vram":0,)"
                      R"("context_length":4096,"details":{"family":"llama"}},{"name":"qwen2.5:0.5b","size":1073741824,)"
                      R"("size_vram":1073741824,"context_length":32768}]})";
        client->replies[QStringLiteral("Claude")] = {true, true, QStringLiteral("2.0.1"), 0.4, 500'000'000};
        client->replies[QStringLiteral("Cursor")] = {true, true, QStringLiteral("1.7"), 0.2, 800'000'000};
        applications->applications = {
            {QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal"), 1000, {}},
            {QStringLiteral("cursor"), QStringLiteral("Cursor"), 1100, {}},
            {QStringLiteral("firefox"), QStringLiteral("Firefox"), 1200, {}},
            {QStringLiteral("gemini"), QStringLiteral("Gemini"), 1300, {}},
            {QStringLiteral("ollama"), QStringLiteral("Ollama"), 1400, {}},
        };
        RunningModelsEnvironment env;
        env.aiProcessClient = client;
        env.runningApplications = applications;
        env.processUsage = std::make_shared<Usage>();
        env.clock = &Clock::system();
        env.processorCount = 8;
        env.publishedSnapshot = [this]() -> const LocalMonitorSnapshot& { return published; };
        env.ollamaBaseURL = server.baseURL();
        collector = std::make_unique<RunningModelsCollector>(std::move(env), TarvelLocalization(defaults));
        QObject::connect(collector.get(), &RunningModelsCollector::runningModelsPublished,
                         [this](const std::vector<RunningAIModel>&) { ++publications; });
    }

    void runOnce(bool ollamaRunning)
    {
        AIApplicationSnapshot ollama;
        ollama.isRunning = ollamaRunning;
        ollama.isAvailable = true;
        const int before = publications;
        collector->startRunningModelsRefresh(ollama);
        while (publications == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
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

// One run with the Ollama slot running: five service requests, the rows, GET /api/ps on
// loopback and publication of the list.
void BM_RunningModelsRunWithOllama(benchmark::State& state)
{
    Harness& h = harness();
    for (auto _ : state)
        h.runOnce(true);
}
BENCHMARK(BM_RunningModelsRunWithOllama)->Unit(benchmark::kMicrosecond);

// The same run while Ollama is not running: no HTTP query.
void BM_RunningModelsRunWithoutOllama(benchmark::State& state)
{
    Harness& h = harness();
    for (auto _ : state)
        h.runOnce(false);
}
BENCHMARK(BM_RunningModelsRunWithoutOllama)->Unit(benchmark::kMicrosecond);

// The hostile answer shapes of bench/hostile-server.py, each within the 4 MiB body bound.
QByteArray ollamaShape(int shape)
{
    QByteArray body;
    switch (shape) {
    case 0:  // 100,000 rows of three fields
        body = "{\"models\":[";
        for (int i = 0; i < 100000; ++i)
            body += (i ? ",{\"name\":\"m" : "{\"name\":\"m") + QByteArray::number(i) + "\",\"size\":1,\"size_vram\":0}";
        return body + "]}";
    case 1:  // 60,000 models of a name
        body = "{\"models\":[";
        for (int i = 0; i < 60000; ++i)
            body += (i ? ",{\"name\":\"m" : "{\"name\":\"m") + QByteArray::number(i) + "\"}";
        return body + "]}";
    case 2:  // one name of 3 MiB
        return "{\"models\":[{\"name\":\"\u202e" + QByteArray(3 << 20, 'x') + "\"}]}";
    case 3:  // one object of distinct keys
        body = "{";
        for (int i = 0; body.size() < (4 << 20) - 32; ++i)
            body += "\"k" + QByteArray::number(i) + "\":0,";
        return body + "\"end\":0}";
    default:  // nothing but "["
        return QByteArray(4 << 20, '[');
    }
}

// Reading one hostile answer, as the decoding thread does: the main thread only waits for it.
void BM_OllamaAnswerShapes(benchmark::State& state)
{
    const QByteArray body = ollamaShape(int(state.range(0)));
    std::size_t kept = 0;
    for (auto _ : state) {
        const auto answer = OllamaRunningModelsResponse::decode(body, RunningModelsCollector::maximumOllamaRows);
        kept = answer ? answer->models.size() : 0;
        benchmark::DoNotOptimize(answer);
    }
    state.counters["MiB"] = double(body.size()) / (1 << 20);
    state.counters["kept"] = double(kept);
}
// 0: 100,000 rows, 1: 60,000 models, 2: a 3 MiB name, 3: 4 MiB of keys, 4: 4 MiB of "[".
BENCHMARK(BM_OllamaAnswerShapes)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
