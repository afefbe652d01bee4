#pragma once

#include "platform/IdleSleepInhibitor.h"
#include "platform/UserDefaults.h"

#include <memory>

namespace tarvel {

// Keeps the machine from idle sleep while the parent monitors, when the user asks for it.
class MonitorSleepPrevention {
public:
    static constexpr const char* reason = "Tarvel Monitorの親機監視を継続するため";

    // Without an inhibitor nothing is ever held. The defaults must outlive it. The parent
    // services own the one instance, so whoever reaches it goes through them.
    MonitorSleepPrevention(std::shared_ptr<IdleSleepInhibitor> inhibitor, UserDefaults& defaults);
    MonitorSleepPrevention(const MonitorSleepPrevention&) = delete;
    MonitorSleepPrevention& operator=(const MonitorSleepPrevention&) = delete;

    bool isMonitoring = false;

    // Holds an activity exactly while monitoring and the setting is on.
    void update();
    // Monitoring has ended: release any activity.
    void stop();

private:
    std::shared_ptr<IdleSleepInhibitor> m_inhibitor;
    UserDefaults* m_defaults;
    std::unique_ptr<IdleSleepActivity> m_activity;
};

}  // namespace tarvel
