/*
 * Compares the running applications with the catalog definitions and announces a changed result.
 * start() runs refresh() and then hands it to a repeating timer; refresh() marks each definition
 * as running or not, statuses() turns the marks into the published form, and the signal goes out
 * when that differs from m_applications. Marks, definitions and statuses are matched by index, so
 * their order and number must stay equal.
 */
#include "app/core/applications/AdditionalAIApplicationMonitor.h"

#include "app/core/applications/AIApplicationMatching.h"
#include "app/core/texts/TarvelLocalization.h"
#include "platform/RunningApplications.h"

namespace tarvel {

AdditionalAIApplicationMonitor::AdditionalAIApplicationMonitor(
    std::optional<std::vector<AdditionalAIApplicationDefinition>> definitions,
    std::shared_ptr<RunningApplications> runningApplications, const UserDefaults& defaults, OneShotTimerFactory timers,
    QObject* parent)
    : QObject(parent),
      m_definitions(definitions ? std::move(*definitions) : AdditionalAIApplicationCatalog::loadBundled()),
      m_timers(std::move(timers)),
      m_runningApplications(std::move(runningApplications)),
      m_text(defaults)
{
    // Everything starts as not running, so a first check that finds nothing running, in the same
    // display language, has nothing to announce.
    m_applications = statuses(std::vector<bool>(m_definitions.size(), false));
}

AdditionalAIApplicationMonitor::~AdditionalAIApplicationMonitor() = default;

// Needs one mark per definition, as running[i] is read without a bounds check. Texts are looked up
// anew, so a changed display language alone makes the list differ.
std::vector<AdditionalAIApplicationStatus>
AdditionalAIApplicationMonitor::statuses(const std::vector<bool>& running) const
{
    std::vector<AdditionalAIApplicationStatus> list;
    list.reserve(m_definitions.size());
    for (std::size_t i = 0; i < m_definitions.size(); ++i) {
        const AdditionalAIApplicationDefinition& d = m_definitions[i];
        list.push_back({d.id, d.displayName, running[i],
                        AdditionalAIApplicationDefinition::MonitoringSupport::presenceOnly,
                        m_text.localized(d.supportMessage)});
    }
    return list;
}

void AdditionalAIApplicationMonitor::start()
{
    refresh();
    if (m_timer)
        return;
    // The monitor owns the timer, so releasing the monitor stops it and no firing can reach
    // a monitor that is gone.
    m_timer = startRepeatingTimer(m_timers, std::chrono::milliseconds(checkIntervalMilliseconds), [this] { refresh(); });
}

// An empty m_timer is also what lets start() make a new one.
void AdditionalAIApplicationMonitor::stopTimer() { m_timer.reset(); }

void AdditionalAIApplicationMonitor::refresh()
{
    // Without a source the list stays empty and every definition counts as not running.
    std::vector<RunningApplication> running;
    if (m_runningApplications)
        running = m_runningApplications->runningApplications();

    std::vector<bool> isRunning(m_definitions.size(), false);
    for (std::size_t i = 0; i < m_definitions.size(); ++i) {
        const AdditionalAIApplicationDefinition& d = m_definitions[i];
        isRunning[i] = isWatchedApplicationRunning(running, d.bundleIdentifiers, d.applicationNames);
    }
    std::vector<AdditionalAIApplicationStatus> checked = statuses(isRunning);
    // Every view answering this signal repaints; a check that found what was known is silent.
    if (checked == m_applications)
        return;
    // Stored before the signal, so a receiver calling applications() gets the new list.
    m_applications = std::move(checked);
    emit applicationsChanged();
}

}  // namespace tarvel
