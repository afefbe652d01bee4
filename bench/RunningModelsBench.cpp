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

}  // namespace
