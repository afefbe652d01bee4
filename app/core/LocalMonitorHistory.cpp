// The local monitor's 12-hour history slots.
#include "app/core/LocalMonitor.h"

namespace tarvel {

void LocalMonitor::resetOrMigrateHistory(const QDateTime&) {}
void LocalMonitor::prepareSlot(const QDateTime&) {}
void LocalMonitor::cleanupHistoryIfNeeded(const QDateTime&) {}
void LocalMonitor::persistSampleIfNeeded() {}

}  // namespace tarvel
