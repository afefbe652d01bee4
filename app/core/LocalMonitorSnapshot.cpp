/*
 * Turns raw figures into the values the monitor shows and judges: fractions of use, an overall
 * health, and texts for the pressure level. It also builds the snapshot that stands in until a
 * measurement arrives. The health is computed from the snapshot's fields at each call, so it
 * follows fields that are updated in place.
 */
#include "app/core/LocalMonitorSnapshot.h"

#include "app/core/texts/TarvelLocalization.h"
#include "platform/HostInfo.h"
#include "platform/WatchedAIApplications.h"

#include <algorithm>

namespace tarvel {

QString rawValue(MemoryPressureState state)
{
    switch (state) {
    case MemoryPressureState::normal: return QStringLiteral("normal");
    case MemoryPressureState::warning: return QStringLiteral("warning");
    case MemoryPressureState::critical: return QStringLiteral("critical");
    }
    return QStringLiteral("normal");
}

// Compares with the output of rawValue(), so both directions stay in step. The match is exact:
// "Warning" gives no state.
std::optional<MemoryPressureState> memoryPressureStateFromRawValue(const QString& text)
{
    for (auto state : {MemoryPressureState::normal, MemoryPressureState::warning, MemoryPressureState::critical})
        if (text == rawValue(state))
            return state;
    return std::nullopt;
}

// Dividing as doubles keeps the fraction, and the clamp covers a used figure above the total: 5 of
// 4 gives 1.
double useFraction(quint64 used, quint64 total)
{
    if (total == 0)
        return 0;
    return std::clamp(double(used) / double(total), 0.0, 1.0);
}

AIApplicationSnapshot AIApplicationSnapshot::notRunning(const QString& appName)
{
    AIApplicationSnapshot slot;
    slot.appName = appName;
    return slot;
}

// isAvailable keeps its default of false, so this snapshot is never stored as a sample.
LocalMonitorSnapshot LocalMonitorSnapshot::placeholder(const HostInfo& host, const TarvelLocalization& text,
                                                       const QDateTime& now)
{
    LocalMonitorSnapshot s;
    s.hostName = text.localized(QStringLiteral("このMac"));
    s.operatingSystem = QStringLiteral("Linux");
    s.processorName = text.localized(QStringLiteral("確認中"));
    s.cpuCount = host.processorCount();
    s.memoryTotalBytes = host.physicalMemory();
    s.uptime = host.systemUptime();
    s.refreshedAt = now;
    // Each history starts with a single zero and is therefore not empty.
    s.cpuHistory = s.memoryHistory = s.storageHistory = s.networkHistory = {0.0};
    s.chatGPT = AIApplicationSnapshot::notRunning(WatchedAIApplications::codexService().displayName);
    s.ollama = AIApplicationSnapshot::notRunning(WatchedAIApplications::ollama().displayName);
    s.unavailableReason = text.localized(QStringLiteral("実測値を取得しています"));
    return s;
}

// Critical is tested first, so the worst figure decides. Memory warns from 0.85 but storage from
// 0.90, and a single byte of swap is enough for a warning.
LocalMonitorHealth LocalMonitorSnapshot::resourceHealth() const
{
    const double storage = storageFraction();
    const double memory = memoryFraction();
    if (storage >= 0.95 || memory >= 0.95 || cpuHealth == LocalMonitorHealth::critical)
        return LocalMonitorHealth::critical;
    if (swapUsedBytes != 0 || storage >= 0.9 || memory >= 0.85 || cpuHealth == LocalMonitorHealth::warning)
        return LocalMonitorHealth::warning;
    return LocalMonitorHealth::normal;
}

}  // namespace tarvel
