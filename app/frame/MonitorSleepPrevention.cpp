#include "app/frame/MonitorSleepPrevention.h"

#include "app/core/MonitorSettings.h"

namespace tarvel {

MonitorSleepPrevention::MonitorSleepPrevention(std::shared_ptr<IdleSleepInhibitor> inhibitor, UserDefaults& defaults)
    : m_inhibitor(std::move(inhibitor)), m_defaults(&defaults)
{
}

void MonitorSleepPrevention::update()
{
    if (isMonitoring && MonitorSettings::preventsSystemSleep(*m_defaults)) {
        if (!m_activity && m_inhibitor)
            m_activity = m_inhibitor->begin(QString::fromUtf8(reason));
        return;
    }
    m_activity.reset();
}

void MonitorSleepPrevention::stop()
{
    isMonitoring = false;
    m_activity.reset();
}

}  // namespace tarvel
