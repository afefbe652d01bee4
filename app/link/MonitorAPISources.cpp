/*
 * Connects the server's data callbacks to the live monitors. Each callback reads its monitor when
 * called, so an answer reflects the state at that moment. The monitors are captured by reference
 * and must outlive the returned value and its copies.
 */
#include "app/link/MonitorAPIServer.h"

#include "app/core/applications/AdditionalAIApplicationCatalog.h"
#include "app/core/applications/AdditionalAIApplicationMonitor.h"
#include "app/core/LocalMonitor.h"
#include "app/link/MonitorAPIHistory.h"

namespace tarvel {

MonitorAPISources MonitorAPISources::of(const LocalMonitor& monitor,
                                        const AdditionalAIApplicationMonitor& applications)
{
    MonitorAPISources sources;
    // Without the spelled-out return type the lambda would return a copy of the whole snapshot.
    sources.snapshot = [&monitor]() -> const LocalMonitorSnapshot& { return monitor.snapshot(); };
    sources.events = [&monitor]() -> const std::vector<MonitorEvent>& { return monitor.events(); };
    sources.history = [&monitor] { return Json(historyResponse(monitor)); };
    sources.applications = [&applications](const QDateTime& requestTime) {
        AdditionalAIApplicationsResponse body;
        body.applications = applications.applications();
        body.refreshedAt = requestTime;
        return Json(body);
    };
    return sources;
}

}  // namespace tarvel
