/*
 * Holds one idle-sleep activity while monitoring and the setting both call for it, and reports a
 * refusal through a signal. update() must be called again after either changes, since nothing here
 * watches them.
 */
#include "app/frame/MonitorSleepPrevention.h"

#include "app/core/MonitorSettings.h"

namespace tarvel {

MonitorSleepPrevention::MonitorSleepPrevention(std::shared_ptr<IdleSleepInhibitor> inhibitor, UserDefaults& defaults)
    : m_inhibitor(std::move(inhibitor)), m_defaults(&defaults)
{
}

MonitorSleepPrevention::~MonitorSleepPrevention() = default;

void MonitorSleepPrevention::update()
{
    if (isMonitoring && MonitorSettings::preventsSystemSleep(*m_defaults)) {
        if (!m_activity && m_inhibitor) {
            m_activity = m_inhibitor->begin(QString::fromUtf8(reason));
            m_activity->onRefused = [this] { setRefusal(m_activity->refusal()); };
            // Picks up a refusal already made inside begin(), before the callback above was
            // attached.
            setRefusal(m_activity->refusal());
        }
        return;
    }
    release();
}

void MonitorSleepPrevention::stop()
{
    isMonitoring = false;
    release();
}

void MonitorSleepPrevention::release()
{
    m_activity.reset();
    setRefusal(IdleSleepActivity::Refusal::none);
}

void MonitorSleepPrevention::setRefusal(IdleSleepActivity::Refusal refusal)
{
    // An unchanged value emits nothing, so a release with nothing held stays silent.
    if (refusal == m_refusal)
        return;
    m_refusal = refusal;
    emit refusalChanged();
}

}  // namespace tarvel
