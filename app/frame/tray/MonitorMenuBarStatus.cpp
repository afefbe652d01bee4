/*
 * Reduces either role's data to one of four health values, then turns that value into a colour, a
 * word and a spoken label. The pointer overload of currentMenuBarStatus replaces missing objects
 * with empty data and calls the value overload, which picks the child or the parent rule. Both
 * rules end in menuBarStatus once the data counts as usable, and give disconnected otherwise.
 */
#include "app/frame/tray/MonitorMenuBarStatus.h"

#include "app/core/LocalMonitor.h"
#include "app/core/MonitorAppRole.h"
#include "app/core/texts/TarvelLocalization.h"
#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/link/ChildMonitorRuntime.h"

namespace tarvel {

// A value that matches no case falls past the switch to disconnected, so an unknown level does not
// show as healthy.
MonitorMenuBarStatus menuBarStatus(MemoryPressureState pressure)
{
    switch (pressure) {
    case MemoryPressureState::normal:
        return MonitorMenuBarStatus::normal;
    case MemoryPressureState::warning:
        return MonitorMenuBarStatus::warning;
    case MemoryPressureState::critical:
        return MonitorMenuBarStatus::critical;
    }
    return MonitorMenuBarStatus::disconnected;
}

MonitorMenuBarStatus parentMenuBarStatus(const LocalMonitorSnapshot& snapshot)
{
    return snapshot.isAvailable ? menuBarStatus(snapshot.memoryPressure) : MonitorMenuBarStatus::disconnected;
}

MonitorMenuBarStatus childMenuBarStatus(const std::optional<MonitorAPISnapshotResponse>& snapshot,
                                        const std::optional<QString>& errorMessage)
{
    // The error is tested first, so an answer kept from an earlier poll does not count while an
    // error is set. The test for a missing snapshot must stay ahead of the host test, which
    // dereferences it.
    if (errorMessage || !snapshot || !snapshot->host.available)
        return MonitorMenuBarStatus::disconnected;
    return menuBarStatus(snapshot->metrics.memoryPressure);
}

MonitorMenuBarStatus currentMenuBarStatus(const QString& roleRawValue, const LocalMonitorSnapshot& parentSnapshot,
                                          const std::optional<MonitorAPISnapshotResponse>& childSnapshot,
                                          const std::optional<QString>& childErrorMessage)
{
    if (monitorAppRoleDeciding(roleRawValue) == MonitorAppRole::child)
        return childMenuBarStatus(childSnapshot, childErrorMessage);
    return parentMenuBarStatus(parentSnapshot);
}

MonitorMenuBarStatus currentMenuBarStatus(const QString& roleRawValue, const LocalMonitor* monitor,
                                          const ChildMonitorRuntime* childRuntime)
{
    // With no child runtime, noAnswer alone makes childMenuBarStatus return disconnected; noError
    // adds no reason of its own.
    static const LocalMonitorSnapshot notMeasured;
    static const std::optional<MonitorAPISnapshotResponse> noAnswer;
    static const std::optional<QString> noError;
    return currentMenuBarStatus(roleRawValue, monitor ? monitor->snapshot() : notMeasured,
                                childRuntime ? childRuntime->snapshot() : noAnswer,
                                childRuntime ? childRuntime->errorMessage() : noError);
}

// The popover's symbol takes its colour from statusColour in the view, so a change here does not
// reach it.
QColor dotColor(MonitorMenuBarStatus status)
{
    switch (status) {
    case MonitorMenuBarStatus::normal:
        return MonitorPalette::systemGreen();
    case MonitorMenuBarStatus::warning:
        return MonitorPalette::systemYellow();
    case MonitorMenuBarStatus::critical:
        return MonitorPalette::systemRed();
    case MonitorMenuBarStatus::disconnected:
        break;
    }
    return MonitorPalette::systemSecondaryLabel();
}

// The returned text is also the key that localizedStatusWord looks up, so a changed word needs a
// matching translation entry.
QString statusWordKey(MonitorMenuBarStatus status)
{
    switch (status) {
    case MonitorMenuBarStatus::normal:
        return QStringLiteral("正常");
    case MonitorMenuBarStatus::warning:
        return QStringLiteral("注意");
    case MonitorMenuBarStatus::critical:
        return QStringLiteral("危険");
    case MonitorMenuBarStatus::disconnected:
        break;
    }
    return QStringLiteral("接続切れ");
}

QString localizedStatusWord(MonitorMenuBarStatus status, const TarvelLocalization& localization)
{
    return localization.localized(statusWordKey(status));
}

QString statusItemLabel(MonitorMenuBarStatus status, const TarvelLocalization& localization)
{
    return DashboardAccessibility::joined({QStringLiteral("Tarvel Monitor"), localizedStatusWord(status, localization)},
                                          localization);
}

}  // namespace tarvel
