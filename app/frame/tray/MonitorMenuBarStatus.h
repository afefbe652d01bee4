#pragma once

#include "app/core/LocalMonitorSnapshot.h"
#include "app/link/MonitorAPIRecords.h"

#include <QColor>
#include <QString>

#include <optional>

namespace tarvel {

class ChildMonitorRuntime;
class LocalMonitor;
class TarvelLocalization;

// The health the tray item and the popover header show at a glance.
enum class MonitorMenuBarStatus { normal, warning, critical, disconnected };

// The status of a memory-pressure level: green, yellow, red in the same order.
MonitorMenuBarStatus menuBarStatus(MemoryPressureState pressure);

// A parent shows its own memory pressure once it has a measurement; the placeholder
// and a failed reading show disconnected.
MonitorMenuBarStatus parentMenuBarStatus(const LocalMonitorSnapshot& snapshot);

// A child shows its parent's memory pressure, but only while its last poll succeeded and
// the parent reports its host as available.
MonitorMenuBarStatus childMenuBarStatus(const std::optional<MonitorAPISnapshotResponse>& snapshot,
                                        const std::optional<QString>& errorMessage);

// Both roles: only the exact role text "child" is a child, anything else a parent.
MonitorMenuBarStatus currentMenuBarStatus(const QString& roleRawValue, const LocalMonitorSnapshot& parentSnapshot,
                                          const std::optional<MonitorAPISnapshotResponse>& childSnapshot,
                                          const std::optional<QString>& childErrorMessage);
// The same rule read from the live objects; a missing monitor or child runtime has nothing
// to show and reads as disconnected.
MonitorMenuBarStatus currentMenuBarStatus(const QString& roleRawValue, const LocalMonitor* monitor,
                                          const ChildMonitorRuntime* childRuntime);

// The dot's colour: the system green, yellow and red of a dark desktop, and a muted grey
// for disconnected.
QColor dotColor(MonitorMenuBarStatus status);

// The status word as a Japanese source text, and looked up.
QString statusWordKey(MonitorMenuBarStatus status);
QString localizedStatusWord(MonitorMenuBarStatus status, const TarvelLocalization& localization);
// What the item and its popover are called for a reader: the program's name and the status
// word, joined as the display language joins them.
QString statusItemLabel(MonitorMenuBarStatus status, const TarvelLocalization& localization);

}  // namespace tarvel
