#pragma once

#include "platform/IdleSleepInhibitor.h"
#include "platform/UserDefaults.h"

#include <memory>

namespace tarvel {

// Keeps the machine from idle sleep while the parent monitors, when the user asks for it.
class MonitorSleepPrevention {
public:
    static constexpr const char* preventSleepKey = "tarvel-monitor.prevent-system-sleep";
    static constexpr const char* reason = "Tarvel Monitorの親機監視を継続するため";

    MonitorSleepPrevention(std::shared_ptr<IdleSleepInhibitor> inhibitor, UserDefaults& defaults);

    // The one instance of the program; configure() gives it the system's inhibitor first.
    static MonitorSleepPrevention& shared();
    static void configure(std::shared_ptr<IdleSleepInhibitor> inhibitor, UserDefaults& defaults);

    bool isMonitoring = false;

    // Holds an activity exactly while monitoring and the setting is on.
    void update();
    // Monitoring has ended: release any activity.
    void stop();

    bool holdsActivity() const { return m_activity != nullptr; }

private:
    std::shared_ptr<IdleSleepInhibitor> m_inhibitor;
    UserDefaults* m_defaults;
    std::unique_ptr<IdleSleepActivity> m_activity;
};

}  // namespace tarvel
