#pragma once

#include <QString>
#include <QVariantMap>
#include <QtGlobal>

#include <QCoroTask>

#include <optional>

namespace tarvel {

// Whether a reply value is a number of any kind (a Boolean included), as the services send them.
bool isPayloadNumber(const QVariant& value);

// The decoded answer of a sampling service for one application.
struct AIProcessMonitorSnapshot {
    bool isRunning = false;
    bool isAvailable = false;
    std::optional<QString> applicationVersion;
    double cpuUsage = 0;  // CPU-seconds per wall-clock second over its processes
    quint64 memoryBytes = 0;

    // Decodes a service reply: none unless "isRunning", "isAvailable", "cpuUsage" and
    // "memoryBytes" are all finite numbers of some kind, and the two figures ones that this
    // machine, of processorCount processors, can have; an empty or missing version is no version.
    static std::optional<AIProcessMonitorSnapshot> fromPayload(const QVariantMap& payload, qint64 processorCount);

    bool operator==(const AIProcessMonitorSnapshot&) const = default;
};

// Asks the AI-process sampling service. Every failure reaches the caller as no result.
class AIProcessMonitorClient {
public:
    virtual ~AIProcessMonitorClient() = default;

    virtual QCoro::Task<std::optional<AIProcessMonitorSnapshot>> snapshot(QString name) = 0;
    // The raw CPU-status dictionary; reading its keys is the CPU observer's job.
    virtual QCoro::Task<std::optional<QVariantMap>> readCPUStatus() = 0;
};

}  // namespace tarvel
