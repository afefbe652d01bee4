/*
 * Carries the monitor's state between the parent's API and the child as plain value records. On
 * the server side, explicit constructors copy figures out of a LocalMonitorSnapshot, an
 * application slot, a running model or a MonitorEvent, and to_json turns the record into JSON. On
 * the client side, from_json fills a default-constructed record from that JSON. The larger
 * responses nest the smaller records, so a change to one of those alters the body of each response
 * that holds it. The defaulted comparisons make two records equal only when all their fields
 * match.
 */
#pragma once

#include "app/core/texts/JsonSupport.h"
#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/events/MonitorEvent.h"
#include "app/core/ResourceFigures.h"
#include "app/core/applications/AdditionalAIApplicationCatalog.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tarvel {

// The JSON records of the parent's read-only HTTP API. The same records serve the
// server (encoding) and the child's client (decoding). Each record's JSON keys are
// its field names; optional fields are left out when empty, never written as null.

struct MonitorAPIHost {
    QString name;
    QString operatingSystem;
    QString processorName;
    bool available = false;
    // An absent reason and an empty one are different values here: operator== treats an empty
    // optional and an optional holding "" as unequal.
    std::optional<QString> unavailableReason;

    bool operator==(const MonitorAPIHost&) const = default;
};

// The figures inherited from ResourceFigures take part in the defaulted operator==, which compares
// the base before the members declared here. MonitorAPIHistorySample builds on the same base, so a
// field added there reaches both records.
struct MonitorAPIMetrics : ResourceFigures {
    qint64 cpuCount = 0;
    MemoryPressureState memoryPressure = MemoryPressureState::normal;  // missing on reading: normal
    double uptime = 0;
    bool available = false;

    // Declared because the constructor below suppresses the implicit one, and decoding needs an
    // empty record to fill.
    MonitorAPIMetrics() = default;
    explicit MonitorAPIMetrics(const LocalMonitorSnapshot& snapshot);

    bool operator==(const MonitorAPIMetrics&) const = default;
};

struct MonitorAPIAIApplication {
    QString name;
    bool running = false;
    bool available = false;
    std::optional<QString> applicationVersion;
    double cpuUsage = 0;
    quint64 memoryBytes = 0;

    MonitorAPIAIApplication() = default;
    // Explicit, so that a slot never turns into a record unnoticed in a call or a comparison.
    explicit MonitorAPIAIApplication(const AIApplicationSnapshot& slot);

    bool operator==(const MonitorAPIAIApplication&) const = default;
};

struct MonitorAPIModel {
    QString id;
    QString name;
    QString runtime;
    // Optional numbers keep "not known" apart from a real zero: an empty sizeBytes is not equal to
    // one holding 0, so test for a value before using it.
    std::optional<quint64> sizeBytes;
    std::optional<qint64> contextLength;
    std::optional<QString> processor;
    std::optional<QString> applicationVersion;
    std::optional<double> cpuUsage;
    std::optional<quint64> memoryBytes;

    MonitorAPIModel() = default;
    explicit MonitorAPIModel(const RunningAIModel& model);

    bool operator==(const MonitorAPIModel&) const = default;
};

struct MonitorAPIEvent {
    QUuid id;
    // Holds no date, so it cannot order events across midnight: "00:00:03" sorts before "23:59:58"
    // even when it came later. Rely on the order of the list instead.
    QString time;   // "HH:mm:ss"
    QString level;  // "INFO", "WARN" or "CRITICAL"; any text is accepted on reading
    QString source;
    QString title;
    QString detail;

    MonitorAPIEvent() = default;
    explicit MonitorAPIEvent(const MonitorEvent& event);

    bool operator==(const MonitorAPIEvent&) const = default;
};

struct MonitorAPIStatusResponse {
    qint64 schemaVersion = 1;
    QString service = QStringLiteral("Tarvel Monitor");
    QString apiVersion = QStringLiteral("v1");
    bool readOnly = true;
    bool snapshotAvailable = false;
    QString hostName;
    // Invalid until set. Comparison goes by the instant, so the same moment written with two UTC
    // offsets counts as equal.
    QDateTime refreshedAt;
    QString health;

    MonitorAPIStatusResponse() = default;
    explicit MonitorAPIStatusResponse(const LocalMonitorSnapshot& snapshot);

    bool operator==(const MonitorAPIStatusResponse&) const = default;
};

struct MonitorAPISnapshotResponse {
    // Static, so it is no part of a response's data and operator== ignores it; inline, so each
    // source file including this header shares one definition.
    static inline const QString codexServiceRowID = QStringLiteral("ChatGPT:codex-service");

    qint64 schemaVersion = 1;
    MonitorAPIHost host;
    MonitorAPIMetrics metrics;
    std::vector<MonitorAPIAIApplication> aiApplications;  // the chatGPT slot, then the ollama slot
    std::vector<MonitorAPIModel> aiModels;
    QString health;
    QDateTime refreshedAt;

    MonitorAPISnapshotResponse() = default;
    explicit MonitorAPISnapshotResponse(const LocalMonitorSnapshot& snapshot);

    bool operator==(const MonitorAPISnapshotResponse&) const = default;
};

struct MonitorAPIEventsResponse {
    qint64 schemaVersion = 1;
    qint64 limit = 0;  // the limit applied, not the number of events
    std::vector<MonitorAPIEvent> events;  // newest first

    bool operator==(const MonitorAPIEventsResponse&) const = default;
};

// Has no constructor from a snapshot, unlike the records above, so whoever creates a sample fills
// in the inherited figures, the time and both applications itself.
struct MonitorAPIHistorySample : ResourceFigures {
    QDateTime timestamp;
    MonitorAPIAIApplication chatGPT;
    MonitorAPIAIApplication ollama;

    bool operator==(const MonitorAPIHistorySample&) const = default;
};

struct MonitorAPIHistoryResponse {
    qint64 schemaVersion = 1;
    QString dayKey;  // key of the current 12-hour slot
    bool recovered = false;
    std::vector<MonitorAPIHistorySample> samples;
    std::vector<MonitorAPIEvent> events;

    bool operator==(const MonitorAPIHistoryResponse&) const = default;
};

// The answer to a session release: {"released":"true"}, the value a text.
struct MonitorAPIReleaseResponse {
    QString released = QStringLiteral("true");

    bool operator==(const MonitorAPIReleaseResponse&) const = default;
};

// "normal", "warning", "critical".
QString healthText(LocalMonitorHealth health);
// "INFO", "WARN", "CRITICAL".
QString eventLevelText(EventLevel level);

// Each record has a pair of these, and a new field has to be added to both: operator== picks it up
// by itself, so a field missing from one side makes a record differ from its own round trip once
// it holds something other than its default. They stay in the records' namespace so that
// argument-dependent lookup finds them.
void to_json(Json& j, const MonitorAPIHost& v);
void from_json(const Json& j, MonitorAPIHost& v);
void to_json(Json& j, const MonitorAPIMetrics& v);
void from_json(const Json& j, MonitorAPIMetrics& v);
void to_json(Json& j, const MonitorAPIAIApplication& v);
void from_json(const Json& j, MonitorAPIAIApplication& v);
void to_json(Json& j, const MonitorAPIModel& v);
void from_json(const Json& j, MonitorAPIModel& v);
void to_json(Json& j, const MonitorAPIEvent& v);
void from_json(const Json& j, MonitorAPIEvent& v);
void to_json(Json& j, const MonitorAPIStatusResponse& v);
void from_json(const Json& j, MonitorAPIStatusResponse& v);
void to_json(Json& j, const MonitorAPISnapshotResponse& v);
void from_json(const Json& j, MonitorAPISnapshotResponse& v);
void to_json(Json& j, const MonitorAPIEventsResponse& v);
void from_json(const Json& j, MonitorAPIEventsResponse& v);
void to_json(Json& j, const MonitorAPIHistorySample& v);
void from_json(const Json& j, MonitorAPIHistorySample& v);
void to_json(Json& j, const MonitorAPIHistoryResponse& v);
void from_json(const Json& j, MonitorAPIHistoryResponse& v);
void to_json(Json& j, const MonitorAPIReleaseResponse& v);
void from_json(const Json& j, MonitorAPIReleaseResponse& v);

// The body of GET "/api/v1/applications".
struct AdditionalAIApplicationsResponse {
    qint64 schemaVersion = 1;
    std::vector<AdditionalAIApplicationStatus> applications;
    QDateTime refreshedAt;  // ISO 8601 text in JSON

    bool operator==(const AdditionalAIApplicationsResponse&) const = default;
};

// Kept apart from the group above because its type is declared only after that group.
void to_json(Json& j, const AdditionalAIApplicationsResponse& response);
void from_json(const Json& j, AdditionalAIApplicationsResponse& response);

}  // namespace tarvel
