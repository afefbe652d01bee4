#pragma once

#include "app/core/applications/AdditionalAIApplicationCatalog.h"
#include "app/core/texts/TarvelLocalization.h"
#include "platform/OneShotTimer.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace tarvel {

class RunningApplications;

// Reports which catalog applications are running: one status per definition, in catalog
// order, checked at once on start() and then every 5 seconds.
class AdditionalAIApplicationMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr int checkIntervalMilliseconds = 5000;

    // Without definitions the bundled catalog is read (no definitions when it cannot be).
    // No check runs until start() or refresh(). Support messages are looked up in the display
    // language the defaults hold at each check; the defaults must outlive the monitor. The
    // 5-second timer comes from `timers` (empty: a real one).
    AdditionalAIApplicationMonitor(std::optional<std::vector<AdditionalAIApplicationDefinition>> definitions,
                                   std::shared_ptr<RunningApplications> runningApplications,
                                   const UserDefaults& defaults, OneShotTimerFactory timers = {},
                                   QObject* parent = nullptr);
    ~AdditionalAIApplicationMonitor() override;

    const std::vector<AdditionalAIApplicationStatus>& applications() const { return m_applications; }
    const std::vector<AdditionalAIApplicationDefinition>& definitions() const { return m_definitions; }

    // Checks at once, then keeps one repeating timer however often it is called.
    void start();
    // Drops the timer; the statuses keep their last values until the next start().
    void stopTimer();
    bool isTimerActive() const { return m_timer != nullptr; }

    // One check; publishes the list when it differs from the last one.
    void refresh();

signals:
    void applicationsChanged();

private:
    std::vector<AdditionalAIApplicationStatus> statuses(const std::vector<bool>& running) const;

    std::vector<AdditionalAIApplicationStatus> m_applications;
    std::vector<AdditionalAIApplicationDefinition> m_definitions;
    OneShotTimerFactory m_timers;
    std::unique_ptr<OneShotTimer> m_timer;
    std::shared_ptr<RunningApplications> m_runningApplications;
    TarvelLocalization m_text;
};

}  // namespace tarvel
