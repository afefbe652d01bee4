// The history window and one sample persistence run on the main thread for every event,
// history request and minute of monitoring; both must stay well below a frame's budget.
#include "app/core/history/DailyMonitorStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tarvel;

namespace {

const QTimeZone zone("Asia/Tokyo");

DailyMonitorLog fullSlot(const QString& key, const QDateTime& start)
{
    DailyMonitorLog log;
    log.slotKey = key;
    for (int i = 0; i < 720; ++i) {
        DailyMonitorSample s;
        s.timestamp = start.addSecs(i * 60).toUTC();
        s.cpuUsage = 0.123456789 * (i % 8);
        s.memoryUsedBytes = 12'345'678'901ull + quint64(i);
        s.memoryTotalBytes = 34'359'738'368ull;
        s.storageUsedBytes = 456'789'012'345ull;
        s.storageTotalBytes = 994'662'584'320ull;
        s.downloadBytesPerSecond = 12345.678 * i;
        s.uploadBytesPerSecond = 2345.6789 * i;
        s.swapUsedBytes = 1'073'741'824ull;
        s.swapTotalBytes = 4'294'967'296ull;
        s.chatGPT.appName = QStringLiteral("Codex (Service)");
        s.chatGPT.isRunning = s.chatGPT.isAvailable = true;
        s.chatGPT.applicationVersion = QStringLiteral("1.2025.300");
        s.chatGPT.cpuUsage = 0.05;
        s.chatGPT.memoryBytes = 512'000'000;
        s.ollama.appName = QStringLiteral("Ollama");
        log.samples.push_back(s);
    }
    for (int i = 299; i >= 0; --i) {
        MonitorEvent e;
        e.id = QUuid::createUuid();
        e.timestamp = start.addSecs(i * 144).toUTC();
        e.time = MonitorEvent::formattedTime(e.timestamp);
        e.level = EventLevel(i % 3);
        e.source = QStringLiteral("ローカル監視");
        e.title = QStringLiteral("リソース使用量が高水準");
        e.detail = QStringLiteral("CPU 93% / ストレージ 91%");
        log.events.push_back(e);
    }
    return log;
}

struct TwoFullSlots {
    QTemporaryDir folder;
    DailyMonitorStore store{folder.path(), zone};
    QDateTime now = QDateTime(QDate(2026, 5, 2), QTime(11, 59, 0), zone);
    DailyMonitorLog current = fullSlot(QStringLiteral("2026-05-02-00"), QDateTime(QDate(2026, 5, 2), QTime(0, 0), zone));

    TwoFullSlots()
    {
        store.save(fullSlot(QStringLiteral("2026-05-01-12"), QDateTime(QDate(2026, 5, 1), QTime(12, 0), zone)));
        store.save(current);
    }
};

// The first read of both files, as after a start or a slot switch.
void BM_HistoryWindowFirstRead(benchmark::State& state)
{
    TwoFullSlots history;
    for (auto _ : state) {
        const DailyMonitorStore fresh(history.folder.path(), zone);
        DailyMonitorHistoryWindow window = fresh.historyWindow(history.now);
        benchmark::DoNotOptimize(window);
    }
}
BENCHMARK(BM_HistoryWindowFirstRead)->Unit(benchmark::kMillisecond);

// A history request while neither file changed since the last read.
void BM_HistoryWindowRepeated(benchmark::State& state)
{
    TwoFullSlots history;
    for (auto _ : state) {
        DailyMonitorHistoryWindow window = history.store.historyWindow(history.now);
        benchmark::DoNotOptimize(window);
    }
}
BENCHMARK(BM_HistoryWindowRepeated)->Unit(benchmark::kMillisecond);

// What the event funnel does: save the current slot with one event more, then read the
// window back (the current file anew, the previous one unchanged).
void BM_AppendEventThenHistoryWindow(benchmark::State& state)
{
    TwoFullSlots history;
    history.store.historyWindow(history.now);
    for (auto _ : state) {
        DailyMonitorLog log = history.current;
        MonitorEvent event = log.events.front();
        event.id = QUuid::createUuid();
        log.events.insert(log.events.begin(), event);
        history.store.save(log);
        DailyMonitorHistoryWindow window = history.store.historyWindow(history.now);
        benchmark::DoNotOptimize(window);
    }
}
BENCHMARK(BM_AppendEventThenHistoryWindow)->Unit(benchmark::kMillisecond);

// Appending one sample re-encodes and atomically rewrites the whole slot file.
void BM_PersistOneSampleIntoAFullSlot(benchmark::State& state)
{
    TwoFullSlots history;
    const DailyMonitorSample sample = history.current.samples.back();
    for (auto _ : state) {
        DailyMonitorLog log = history.current;
        log.samples.push_back(sample);
        history.store.save(log);
    }
}
BENCHMARK(BM_PersistOneSampleIntoAFullSlot)->Unit(benchmark::kMillisecond);

// A junk file where the current slot's file should be, as big as its shape allows below the
// size limit: the first history read after a start meets it on the main thread.
void BM_FirstReadOfAJunkSlotFile(benchmark::State& state)
{
    const qsizetype bytes = state.range(1);
    QByteArray junk;
    junk.reserve(bytes + 64);
    junk += R"({"schemaVersion":2,"slotKey":"2026-05-02-00","samples":[],"events":[],"x":)";
    if (state.range(0) == 0) {
        // One object of distinct keys.
        junk += '{';
        for (int i = 0; junk.size() < bytes; ++i)
            junk += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":0";
        junk += '}';
    } else {
        // A nest of arrays.
        const qsizetype depth = (bytes - junk.size()) / 2;
        junk += QByteArray(depth, '[') + QByteArray(depth, ']');
    }
    junk += '}';
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("monitor-2026-05-02-00.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(junk) != junk.size())
        state.SkipWithError("cannot write the junk file");
    file.close();
    const QDateTime now(QDate(2026, 5, 2), QTime(11, 59, 0), zone);
    for (auto _ : state) {
        const DailyMonitorStore fresh(folder.path(), zone);
        DailyMonitorHistoryWindow window = fresh.historyWindow(now);
        benchmark::DoNotOptimize(window);
    }
    state.SetLabel((state.range(0) == 0 ? "distinct keys, " : "nested arrays, ") +
                   std::to_string(bytes / 1024) + " KiB");
}
BENCHMARK(BM_FirstReadOfAJunkSlotFile)
    ->Args({0, 256 * 1024})
    ->Args({0, 1024 * 1024})
    ->Args({0, 16 * 1024 * 1024 - 128})
    ->Args({1, 16 * 1024 * 1024 - 128})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
