// The child's polling and the parent's Ollama query against one hostile peer, for
// bench/hostile-peers.sh: runs a few polls or queries, then prints how each ended, the
// longest of them, the longest the event loop was kept from running, and the process's peak
// resident memory.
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
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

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
    // A tick every 10 ms: the largest gap between two ticks, less the 10 ms, is the longest
    // time the main thread (the window's thread in the program) was kept busy.
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longestStall = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, sinceTick.restart() - 10);
    });
    ticks.start(10);
    qint64 longestRun = 0;
    qint64 runStarted = 0;

    if (mode == "child") {
        QNetworkAccessManager network;
        ChildMonitorRuntimeEnvironment env;
        env.defaults = &defaults;
        env.dataLoader = MonitorAPIClient::networkLoader(network);
        env.pollInterval = std::chrono::milliseconds(100);
        ChildMonitorRuntime runtime(env);
        int polls = 0;
        QObject::connect(&runtime, &ChildMonitorRuntime::isLoadingChanged, [&](bool loading) {
            if (loading) {
                runStarted = elapsed.elapsed();
                return;
            }
            longestRun = std::max(longestRun, elapsed.elapsed() - runStarted);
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
        std::function<void()> startRun;
        QObject::connect(&collector, &RunningModelsCollector::runningModelsPublished,
                         [&](const std::vector<RunningAIModel>& rows) {
                             // The first of each run is the application rows alone.
                             if (++publications % 2)
                                 return;
                             longestRun = std::max(longestRun, elapsed.elapsed() - runStarted);
                             std::printf("query %d after %lld ms: %zu rows, first %s\n", ++queries,
                                         qint64(elapsed.elapsed()), rows.size(),
                                         rows.empty() ? "-" : qPrintable(rows.front().id));
                             std::fflush(stdout);
                             if (queries >= count)
                                 QCoreApplication::quit();
                             else
                                 startRun();
                         });
        startRun = [&] {
            runStarted = elapsed.elapsed();
            collector.startRunningModelsRefresh(ollama);
        };
        startRun();
        application.exec();
    }
    std::printf("longest %lld ms, stall %lld ms\n", longestRun, longestStall);
    std::printf("peak resident %s\n", peakResident().constData());
    return 0;
}
