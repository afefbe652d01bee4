#pragma once

#include "app/core/applications/AdditionalAIApplicationMonitor.h"
#include "app/core/LocalMonitor.h"
#include "app/frame/MonitorSleepPrevention.h"
#include "app/link/MonitorAPIServer.h"

#include <QObject>

#include <memory>

namespace tarvel {

// The services a parent runs: the local monitor, the AI-application monitor, the API server
// over the two, and the sleep prevention that lasts as long as they run. Owns all four.
class MonitorRuntime : public QObject {
    Q_OBJECT
public:
    MonitorRuntime(std::unique_ptr<LocalMonitor> monitor,
                   std::unique_ptr<AdditionalAIApplicationMonitor> additionalAIApplications,
                   MonitorAPIServerEnvironment serverEnvironment,
                   std::unique_ptr<MonitorSleepPrevention> sleepPrevention,
                   QObject* parent = nullptr);
    ~MonitorRuntime() override;

    LocalMonitor& monitor() { return *m_monitor; }
    AdditionalAIApplicationMonitor& additionalAIApplications() { return *m_additionalAIApplications; }
    MonitorAPIServer& apiServer() { return *m_apiServer; }
    MonitorSleepPrevention& sleepPrevention() { return *m_sleepPrevention; }

    // Harmless while running: the monitor and the server ignore it, the application
    // monitor checks once more and keeps its one timer.
    void start();
    void stop();

private:
    std::unique_ptr<LocalMonitor> m_monitor;
    std::unique_ptr<AdditionalAIApplicationMonitor> m_additionalAIApplications;
    std::unique_ptr<MonitorAPIServer> m_apiServer;
    std::unique_ptr<MonitorSleepPrevention> m_sleepPrevention;
};

}  // namespace tarvel
