#include "app/frame/MonitorRuntime.h"

namespace tarvel {

MonitorRuntime::MonitorRuntime(std::unique_ptr<LocalMonitor> monitor, MonitorSleepPrevention& sleepPrevention,
                               QObject* parent)
    : QObject(parent), m_monitor(std::move(monitor)), m_sleepPrevention(&sleepPrevention)
{
}

MonitorRuntime::~MonitorRuntime() = default;

void MonitorRuntime::start()
{
    m_monitor->start();
    m_sleepPrevention->isMonitoring = true;
    m_sleepPrevention->update();
}

void MonitorRuntime::stop()
{
    m_sleepPrevention->stop();
    m_monitor->stop();
}

}  // namespace tarvel
