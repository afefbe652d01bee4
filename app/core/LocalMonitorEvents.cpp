// Event production and period health of the local monitor.
#include "app/core/LocalMonitor.h"

namespace tarvel {

void LocalMonitor::memoryPressureEventReceived(MemoryPressureLevel) {}
void LocalMonitor::raiseHistoryRecoveryEvent() {}
void LocalMonitor::raiseMonitoringStartEvent() {}
bool LocalMonitor::recordSwapEvents() { return false; }
void LocalMonitor::recordResourceEvent(bool) {}
void LocalMonitor::recordCodexServiceEvent() {}
void LocalMonitor::recordAIApplicationEvent(const QString&, const QString&, const QString&, bool, bool) {}
void LocalMonitor::resetEventTracking() {}

}  // namespace tarvel
