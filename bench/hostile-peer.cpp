// The child's polling and the parent's Ollama query against one hostile peer, for
// bench/hostile-peers.sh: runs a few polls or queries, then prints how each ended and the
// process's peak resident memory.
//
//   tarvel-hostile-peer child <parent address> [polls]
//   tarvel-hostile-peer ollama <base URL> [queries]
#include "app/core/applications/RunningModelsCollector.h"
#include "app/link/ChildMonitorRuntime.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <cstdio>

using namespace tarvel;

namespace {

QByteArray peakResident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return "?";
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed();
    return "?";
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s child|ollama <address> [count]\n", argv[0]);
        return 2;
    }
    const QByteArray mode = argv[1];
    const QString address = QString::fromLocal8Bit(argv[2]);
    const int count = argc > 3 ? std::atoi(argv[3]) : 3;
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.conf")));
    QElapsedTimer elapsed;
    elapsed.start();

    if (mode == "child") {
        QNetworkAccessManager network;
        ChildMonitorRuntimeEnvironment env;
        env.defaults = &defaults;
        env.dataLoader = MonitorAPIClient::networkLoader(network);
        env.pollInterval = std::chrono::milliseconds(100);
        ChildMonitorRuntime runtime(env);
        int polls = 0;
        QObject::connect(&runtime, &ChildMonitorRuntime::isLoadingChanged, [&](bool loading) {
            if (loading)
                return;
            std::printf("poll %d after %lld ms: %s (events %zu, model rows %zu)\n", ++polls,
                        qint64(elapsed.elapsed()), qPrintable(runtime.errorMessageText()), runtime.events().size(),
                        runtime.snapshot() ? runtime.snapshot()->aiModels.size() : std::size_t(0));
            std::fflush(stdout);
            if (polls >= count)
                QCoreApplication::quit();
            else
                runtime.refresh();
        });
        runtime.connectTo(address);
        application.exec();
    } else {
        RunningModelsEnvironment env;
        env.clock = &Clock::system();
        env.processorCount = 1;
        LocalMonitorSnapshot published;
        env.publishedSnapshot = [&]() -> const LocalMonitorSnapshot& { return published; };
        env.ollamaBaseURL = QUrl(address);
        RunningModelsCollector collector(env, TarvelLocalization(defaults));
        AIApplicationSnapshot ollama;
        ollama.isRunning = true;
        ollama.isAvailable = true;
        int queries = 0;
        int publications = 0;
        QObject::connect(&collector, &RunningModelsCollector::runningModelsPublished,
                         [&](const std::vector<RunningAIModel>& rows) {
                             // The first of each run is the application rows alone.
                             if (++publications % 2)
                                 return;
                             std::printf("query %d after %lld ms: %zu rows, first %s\n", ++queries,
                                         qint64(elapsed.elapsed()), rows.size(),
                                         rows.empty() ? "-" : qPrintable(rows.front().id));
                             std::fflush(stdout);
                             if (queries >= count)
                                 QCoreApplication::quit();
                             else
                                 collector.startRunningModelsRefresh(ollama);
                         });
        collector.startRunningModelsRefresh(ollama);
        application.exec();
    }
    std::printf("peak resident %s\n", peakResident().constData());
    return 0;
}
