#pragma once

#include "app/core/LocalMonitor.h"
#include "app/frame/MonitorSleepPrevention.h"

#include <QObject>

#include <memory>

namespace tarvel {

// The services a parent runs: the local monitor and what serves it.
class MonitorRuntime : public QObject {
    Q_OBJECT
public:
    MonitorRuntime(std::unique_ptr<LocalMonitor> monitor, MonitorSleepPrevention& sleepPrevention,
                   QObject* parent = nullptr);
    ~MonitorRuntime() override;

    LocalMonitor& monitor() { return *m_monitor; }

    void start();
    void stop();

private:
    std::unique_ptr<LocalMonitor> m_monitor;
    MonitorSleepPrevention* m_sleepPrevention;
};

}  // namespace tarvel
