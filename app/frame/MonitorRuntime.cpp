/*
 * Builds the parent's services around one another and runs them in order: start() brings up the
 * two monitors before the API server built over them, and stop() goes the reverse way.
 */
#include "app/frame/MonitorRuntime.h"

namespace tarvel {

// The server takes references to both monitors, so they are declared before it: members are built
// in that order and destroyed in reverse.
MonitorRuntime::MonitorRuntime(std::unique_ptr<LocalMonitor> monitor,
                               std::unique_ptr<AdditionalAIApplicationMonitor> additionalAIApplications,
                               MonitorAPIServerEnvironment serverEnvironment,
                               std::unique_ptr<MonitorSleepPrevention> sleepPrevention,
                               QObject* parent)
    : QObject(parent),
      m_monitor(std::move(monitor)),
      m_additionalAIApplications(std::move(additionalAIApplications)),
      m_apiServer(std::make_unique<MonitorAPIServer>(*m_monitor, *m_additionalAIApplications,
                                                     std::move(serverEnvironment))),
      m_sleepPrevention(std::move(sleepPrevention))
{
}

MonitorRuntime::~MonitorRuntime() = default;

void MonitorRuntime::start()
{
    m_monitor->start();
    m_additionalAIApplications->start();
    m_apiServer->start();
    // Set first, since update() holds nothing while this is false.
    m_sleepPrevention->isMonitoring = true;
    m_sleepPrevention->update();
}

void MonitorRuntime::stop()
{
    m_sleepPrevention->stop();
    m_apiServer->stop();
    m_additionalAIApplications->stopTimer();
    m_monitor->stop();
}

}  // namespace tarvel
