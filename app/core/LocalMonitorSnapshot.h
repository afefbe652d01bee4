#pragma once

#include "app/core/applications/RunningAIModel.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tarvel {

class HostInfo;
class TarvelLocalization;

enum class LocalMonitorHealth { normal, warning, critical };

// The system's memory-pressure level (green, yellow, red), in this order.
enum class MemoryPressureState { normal, warning, critical };

QString rawValue(MemoryPressureState state);
std::optional<MemoryPressureState> memoryPressureStateFromRawValue(const QString& text);

// Used ÷ total held to 0…1; 0 when the total is 0.
double useFraction(quint64 used, quint64 total);

// State of one application slot of a snapshot.
struct AIApplicationSnapshot {
    bool isRunning = false;
    bool isAvailable = false;  // whether its figures could be obtained
    QString appName;
    std::optional<QString> applicationVersion;
    double cpuUsage = 0;  // CPU-seconds per second over its processes; may exceed 1
    quint64 memoryBytes = 0;

    static AIApplicationSnapshot notRunning(const QString& appName);
};

// One measurement of this machine.
struct LocalMonitorSnapshot {
    QString hostName;
    QString operatingSystem;
    QString processorName;
    double cpuUsage = 0;
    int cpuCount = 0;
    quint64 memoryUsedBytes = 0;
    quint64 memoryTotalBytes = 0;
    quint64 storageUsedBytes = 0;
    quint64 storageTotalBytes = 0;
    double downloadBytesPerSecond = 0;
    double uploadBytesPerSecond = 0;
    quint64 swapUsedBytes = 0;
    quint64 swapTotalBytes = 0;
    double uptime = 0;
    QDateTime refreshedAt;
    std::vector<double> cpuHistory;
    std::vector<double> memoryHistory;
    std::vector<double> storageHistory;
    std::vector<double> networkHistory;  // megabits per second, download + upload
    AIApplicationSnapshot chatGPT;       // the "Codex (Service)" slot
    AIApplicationSnapshot ollama;        // the "Ollama" slot
    std::vector<RunningAIModel> runningModels;  // updated in place
    MemoryPressureState memoryPressure = MemoryPressureState::normal;  // updated in place
    bool isAvailable = false;
    std::optional<QString> unavailableReason;
    LocalMonitorHealth cpuHealth = LocalMonitorHealth::normal;  // updated in place

    // Published before the first measurement, and for good where the monitor never starts:
    // the host's fixed facts, texts in the display language of `text`, taken at `now`.
    static LocalMonitorSnapshot placeholder(const HostInfo& host, const TarvelLocalization& text, const QDateTime& now);

    double memoryFraction() const { return useFraction(memoryUsedBytes, memoryTotalBytes); }
    double storageFraction() const { return useFraction(storageUsedBytes, storageTotalBytes); }

    // Health from storage, memory, swap and CPU health; memory pressure takes no part.
    LocalMonitorHealth resourceHealth() const;
};

}  // namespace tarvel
