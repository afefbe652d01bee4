#pragma once

#include "app/core/history/DailyMonitorLog.h"
#include "app/link/MonitorAPIRecords.h"

namespace tarvel {

class LocalMonitor;

// The history body for a window of the stored history.
MonitorAPIHistoryResponse historyResponse(const DailyMonitorHistoryWindow& window);
// The history body for the monitor's last 12 hours up to the clock's now. Reads the slot
// files; main thread only.
MonitorAPIHistoryResponse historyResponse(const LocalMonitor& monitor);

}  // namespace tarvel
