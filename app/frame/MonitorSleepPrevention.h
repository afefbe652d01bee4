#pragma once

#include "platform/IdleSleepInhibitor.h"
#include "platform/UserDefaults.h"

#include <QObject>

#include <memory>

namespace tarvel {

// Keeps the machine from idle sleep while the parent monitors, when the user asks for it.
class MonitorSleepPrevention : public QObject {
    Q_OBJECT
public:
    static constexpr const char* reason = "Tarvel Monitorの親機監視を継続するため";

    // Without an inhibitor nothing is ever held. The defaults must outlive it. The parent
    // services own the one instance, so whoever reaches it goes through them.
    MonitorSleepPrevention(std::shared_ptr<IdleSleepInhibitor> inhibitor, UserDefaults& defaults);
    ~MonitorSleepPrevention() override;

    bool isMonitoring = false;

    // Holds an activity exactly while monitoring and the setting is on.
    void update();
    // Monitoring has ended: release any activity.
    void stop();

    // Why the activity asked for is not held; none while it is, or while none is asked for.
    IdleSleepActivity::Refusal refusal() const { return m_refusal; }

signals:
    void refusalChanged();

private:
    void release();
    void setRefusal(IdleSleepActivity::Refusal refusal);

    std::shared_ptr<IdleSleepInhibitor> m_inhibitor;
    UserDefaults* m_defaults;
    std::unique_ptr<IdleSleepActivity> m_activity;
    IdleSleepActivity::Refusal m_refusal = IdleSleepActivity::Refusal::none;
};

}  // namespace tarvel
