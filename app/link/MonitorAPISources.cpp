#include "app/link/MonitorAPIServer.h"

#include "app/core/LocalMonitor.h"

namespace tarvel {

MonitorAPISources MonitorAPISources::of(const LocalMonitor& monitor, const AdditionalAIApplicationMonitor&)
{
    MonitorAPISources sources;
    sources.snapshot = [&monitor]() -> const LocalMonitorSnapshot& { return monitor.snapshot(); };
    sources.events = [&monitor]() -> const std::vector<MonitorEvent>& { return monitor.events(); };
    return sources;
}

}  // namespace tarvel
