/*
 * Fills one snapshot and three events with fixed values, then wraps them in the callbacks a
 * monitor API server reads from. The snapshot and event callbacks refer back to the fixture, so a
 * field changed by a test shows on the next call. The history and application callbacks use no
 * fixture state and build small JSON answers.
 */
#pragma once

// Shared by the link tests of the API server: a parent's state with known contents.
#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/events/MonitorEvent.h"
#include "app/link/MonitorAPIServer.h"

#include <QTimeZone>
#include <QUuid>

#include <vector>

namespace tarvel::test {

struct ParentState {
    LocalMonitorSnapshot snapshot;
    std::vector<MonitorEvent> events;  // newest first

    ParentState()
    {
        snapshot.hostName = QStringLiteral("studio");
        snapshot.operatingSystem = QStringLiteral("Debian GNU/Linux 12");
        snapshot.processorName = QStringLiteral("Test CPU");
        snapshot.cpuUsage = 0.25;
        snapshot.cpuCount = 8;
        // The ull suffix makes the shift 64 bits wide; 8 << 30 does not fit an int.
        snapshot.memoryUsedBytes = 8ull << 30;
        snapshot.memoryTotalBytes = 32ull << 30;
        snapshot.refreshedAt = QDateTime(QDate(2026, 6, 1), QTime(8, 59, 58), QTimeZone::utc());
        snapshot.chatGPT = AIApplicationSnapshot::notRunning(QStringLiteral("Codex (Service)"));
        snapshot.ollama = AIApplicationSnapshot::notRunning(QStringLiteral("Ollama"));
        snapshot.isAvailable = true;
        const char* titles[] = {"メモリ使用率が高くなりました", "スワップ使用を検出しました", "監視を開始しました"};
        for (int i = 0; i < 3; ++i) {
            MonitorEvent event;
            event.id = QUuid::createUuid();
            // Each event is a minute older than the one before, 08:59:58, 08:58:58 and 08:57:58
            // UTC, which keeps the vector newest first.
            event.timestamp = snapshot.refreshedAt.addSecs(-60 * i);
            event.time = QStringLiteral("08:5%1:00").arg(9 - i);
            event.level = i == 0 ? EventLevel::warning : EventLevel::info;
            event.source = QStringLiteral("メモリ");
            event.title = QString::fromUtf8(titles[i]);
            event.detail = QStringLiteral("使用率 90% / 空き 3.2 GB");
            events.push_back(event);
        }
    }

    // The object must outlive the returned sources and stay at its address, since two of the
    // callbacks capture this.
    MonitorAPISources sources() const
    {
        MonitorAPISources s;
        s.snapshot = [this]() -> const LocalMonitorSnapshot& { return snapshot; };
        s.events = [this]() -> const std::vector<MonitorEvent>& { return events; };
        s.history = [] { return Json{{"schemaVersion", 1}, {"dayKey", "2026-06-01-AM"}}; };
        s.applications = [](const QDateTime& requestTime) {
            return Json{{"schemaVersion", 1}, {"applications", Json::array()},
                        {"refreshedAt", isoDateText(requestTime).toStdString()}};
        };
        return s;
    }
};

}  // namespace tarvel::test
