/*
 * Provides a loaded parent without a real monitor: the constructor fills a snapshot and an event
 * list with fixed values, apart from the times and event ids, and sources lends both to a
 * MonitorAPIServer. The callbacks hold this object's address, so it must stay in place and outlive
 * the server that uses them.
 */
#pragma once

// A busy parent for the API server benchmarks: full histories, several running models
// and a full event list.
#include "app/link/MonitorAPIServer.h"

#include <QUuid>

namespace tarvel::bench {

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
        // The ull suffix matters: 41 << 30 does not fit in a 32-bit int.
        snapshot.memoryUsedBytes = 41ull << 30;
        snapshot.memoryTotalBytes = 64ull << 30;
        snapshot.storageUsedBytes = 700ull << 30;
        snapshot.storageTotalBytes = 2000ull << 30;
        snapshot.downloadBytesPerSecond = 1234567.8;
        snapshot.uploadBytesPerSecond = 45678.9;
        snapshot.uptime = 123456.7;
        snapshot.refreshedAt = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 30; ++i) {
            // The CPU curve climbs from 0.00 to 0.29 while the other three stay flat.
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
            // Newest first: event 0 carries the refresh time and event 99 is 99 seconds older.
            // serve takes events from the front, so a small limit yields the latest ones.
            // refreshedAt must be set before this loop.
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
        // The history and applications sources are not set here, and serve answers a route whose
        // source is empty with an internal server error.
        MonitorAPISources s;
        s.snapshot = [this]() -> const LocalMonitorSnapshot& { return snapshot; };
        s.events = [this]() -> const std::vector<MonitorEvent>& { return events; };
        return s;
    }
};

}  // namespace tarvel::bench
