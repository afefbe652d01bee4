#pragma once

#include "app/core/texts/JsonSupport.h"
#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/events/MonitorEvent.h"
#include "app/core/ResourceFigures.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace tarvel {

// The stored form of an application slot.
struct PersistedAIApplicationSnapshot {
    bool isRunning = false;
    bool isAvailable = false;
    QString appName;
    std::optional<QString> applicationVersion;
    double cpuUsage = 0;
    quint64 memoryBytes = 0;

    PersistedAIApplicationSnapshot() = default;
    explicit PersistedAIApplicationSnapshot(const AIApplicationSnapshot& slot);

    bool operator==(const PersistedAIApplicationSnapshot&) const = default;
};

// One persisted measurement.
struct DailyMonitorSample : ResourceFigures {
    QDateTime timestamp;
    PersistedAIApplicationSnapshot chatGPT;
    PersistedAIApplicationSnapshot ollama;

    DailyMonitorSample() = default;
    explicit DailyMonitorSample(const LocalMonitorSnapshot& snapshot);

    bool operator==(const DailyMonitorSample&) const = default;
};

// The body of one 12-hour slot file.
struct DailyMonitorLog {
    static constexpr qint64 currentSchemaVersion = 2;

    qint64 schemaVersion = currentSchemaVersion;
    QString slotKey;
    std::vector<DailyMonitorSample> samples;  // oldest first
    std::vector<MonitorEvent> events;         // newest first
};

// The body of an older one-per-day file; read only to migrate it.
struct LegacyDailyMonitorLog {
    qint64 schemaVersion = 0;
    QString dayKey;
    std::vector<DailyMonitorSample> samples;
    std::vector<MonitorEvent> events;
};

struct DailyMonitorLoadResult {
    DailyMonitorLog log;
    bool wasRecovered = false;  // a file existed but could not be used
};

// The last 12 hours, read from the current and the previous slot file.
struct DailyMonitorHistoryWindow {
    QString slotKey;  // of the slot holding the window's end
    bool recovered = false;
    std::vector<DailyMonitorSample> samples;  // ascending by timestamp
    std::vector<MonitorEvent> events;         // newest first
};

// Samples oldest first and events newest first; equal times keep their order.
void sortOldestFirst(std::vector<DailyMonitorSample>& samples);
void sortNewestFirst(std::vector<MonitorEvent>& events);

// The log exactly as reading its file back would give it (dates at whole seconds), or none
// when one of its dates has no file form; the store then refuses to write it.
// Keep in step with the JSON forms: every date they write is truncated here.
std::optional<DailyMonitorLog> storedForm(const DailyMonitorLog& log);

void to_json(Json& j, const PersistedAIApplicationSnapshot& v);
void from_json(const Json& j, PersistedAIApplicationSnapshot& v);
void to_json(Json& j, const DailyMonitorSample& v);
void from_json(const Json& j, DailyMonitorSample& v);
void to_json(Json& j, const DailyMonitorLog& v);
void from_json(const Json& j, DailyMonitorLog& v);
void from_json(const Json& j, LegacyDailyMonitorLog& v);

}  // namespace tarvel
