#include "app/frame/MonitorSleepPrevention.h"

namespace tarvel {

MonitorSleepPrevention::MonitorSleepPrevention(std::shared_ptr<IdleSleepInhibitor> inhibitor, UserDefaults& defaults)
    : m_inhibitor(std::move(inhibitor)), m_defaults(&defaults)
{
}

void MonitorSleepPrevention::update()
{
    if (isMonitoring && m_defaults->boolean(QString::fromLatin1(preventSleepKey)).value_or(false)) {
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
