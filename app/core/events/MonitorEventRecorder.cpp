/*
 * Turns changes in swap, storage, memory pressure and application presence into events, and keeps
 * the event list and the period health that follows from them. The swap, storage and pressure
 * detectors compare a snapshot with the state they last remembered, update that state and then
 * call appendEvent(). The first swap or pressure reading after resetTracking() only sets the state
 * to compare with, whereas the first storage reading can already raise an event.
 * recordSwapEvents() has to run before recordResourceEvent(), which takes its result.
 */
#include "app/core/events/MonitorEventRecorder.h"

#include "app/core/events/MonitorEventTexts.h"
#include "app/core/texts/ValueFormatters.h"

#include <QUuid>

namespace tarvel {

namespace texts = MonitorEventTexts;

MonitorEventRecorder::MonitorEventRecorder(MonitorHistoryRecorder& history, const UserDefaults& defaults,
                                           QObject* parent)
    : QObject(parent), m_history(history), m_text(defaults)
{
}

LocalMonitorHealth MonitorEventRecorder::periodHealth(const std::vector<MonitorEvent>& events)
{
    LocalMonitorHealth health = LocalMonitorHealth::normal;
    for (const MonitorEvent& event : events) {
        if (event.level == EventLevel::critical)
            return LocalMonitorHealth::critical;
        // A warning does not end the search, since a critical event may still follow.
        if (event.level == EventLevel::warning)
            health = LocalMonitorHealth::warning;
    }
    return health;
}

void MonitorEventRecorder::appendEvent(EventLevel level, const QString& source, const QString& title,
                                       const QString& detail, const QDateTime& time)
{
    MonitorEvent event;
    event.id = QUuid::createUuid();
    event.timestamp = time;
    event.time = MonitorEvent::formattedTime(time);
    event.level = level;
    event.source = source;
    event.title = title;
    event.detail = detail;
    // The health goes up before the list is published, so whoever handles eventsChanged() already
    // sees the health that includes this event.
    raisePeriodHealth(level);

    // A returned window replaces the whole list. Without one the event goes to the front of the
    // list in memory, which keeps it newest first as long as callers pass rising times.
    if (std::optional<std::vector<MonitorEvent>> window = m_history.appendEvent(event)) {
        publishEvents(std::move(*window));
    } else {
        m_events.insert(m_events.begin(), std::move(event));
        emit eventsChanged();
    }
}

// After a critical event a later warning changes nothing, and an info event leaves the health as
// it is at any level.
void MonitorEventRecorder::raisePeriodHealth(EventLevel level)
{
    if (level == EventLevel::critical)
        publishPeriodHealth(LocalMonitorHealth::critical);
    else if (level == EventLevel::warning && m_periodHealth != LocalMonitorHealth::critical)
        publishPeriodHealth(LocalMonitorHealth::warning);
}

void MonitorEventRecorder::publishPeriodHealth(LocalMonitorHealth health)
{
    // An unchanged health emits no signal.
    if (m_periodHealth == health)
        return;
    m_periodHealth = health;
    emit periodHealthChanged();
}

void MonitorEventRecorder::publishEvents(std::vector<MonitorEvent> events)
{
    m_events = std::move(events);
    emit eventsChanged();
}

void MonitorEventRecorder::showStoredEvent(EventLevel level, std::vector<MonitorEvent> windowEvents)
{
    raisePeriodHealth(level);
    publishEvents(std::move(windowEvents));
}

// Sets the health outright instead of raising it, so opening a slot can also lower it. Only the
// slot's own events count; an event that is just in the window is shown without affecting the
// health.
void MonitorEventRecorder::showSlot(const MonitorHistoryRecorder::OpenedSlot& slot)
{
    publishPeriodHealth(periodHealth(slot.slotEvents));
    publishEvents(slot.windowEvents);
}

void MonitorEventRecorder::clear()
{
    // Published directly because raisePeriodHealth() cannot go back to normal.
    publishPeriodHealth(LocalMonitorHealth::normal);
    resetTracking();
    publishEvents({});
}

// Storage that is still at 92% after this raises its warning again, while swap still in use only
// becomes the new baseline. A pending monitoring-start event stays pending.
void MonitorEventRecorder::resetTracking()
{
    m_lastResourceHealth.reset();
    m_lastSwapActive.reset();
    m_lastReportedSwapUsageBytes.reset();
    m_lastMemoryPressureLevel.reset();
}

void MonitorEventRecorder::raiseStartEvents(bool historyRecovered, const QDateTime& time)
{
    if (historyRecovered)
        appendEvent(EventLevel::warning, m_text.localized(texts::localMonitorSource),
                    m_text.localized(texts::historyRecoveredTitle), m_text.localized(texts::historyRecoveredDetail), time);
    if (m_pendingMonitoringStart) {
        // Cleared before the event is raised, so a handler of its signals that came back here
        // would not write a second one.
        m_pendingMonitoringStart = false;
        appendEvent(EventLevel::info, m_text.localized(texts::localMonitorSource),
                    m_text.localized(texts::monitoringStartedTitle), m_text.localized(texts::monitoringStartedDetail),
                    time);
    }
}

void MonitorEventRecorder::recordMemoryPressure(MemoryPressureState level, const LocalMonitorSnapshot& snapshot)
{
    if (m_lastMemoryPressureLevel == level)
        return;
    // The new level is stored even when no event follows, so the next call has something to
    // compare with.
    const std::optional<MemoryPressureState> previous = std::exchange(m_lastMemoryPressureLevel, level);
    if (!previous)
        return;  // the level found at start is no change

    // Indexed by the numeric value of the level, so the entries must stand in the order of
    // MemoryPressureState. A return to normal is an info event.
    static constexpr EventLevel levels[] = {EventLevel::info, EventLevel::warning, EventLevel::critical};
    const texts::MemoryPressureTexts& t = texts::memoryPressure(level);
    appendEvent(levels[int(level)], m_text.localized(texts::memorySource), m_text.localized(t.title),
                m_text.localizedFormat(t.detailFormat, {formatByteCount(snapshot.swapUsedBytes)}),
                snapshot.refreshedAt);
}

bool MonitorEventRecorder::recordSwapEvents(const LocalMonitorSnapshot& snapshot)
{
    // An unavailable snapshot leaves the remembered swap state alone; the next available one is
    // compared with the state before the gap.
    if (!snapshot.isAvailable)
        return false;
    const quint64 used = snapshot.swapUsedBytes;
    const bool active = used > 0;
    // Swap found in use at the first reading is no event but the base for growth: with 3 GiB at
    // first, the next event comes at 4 GiB.
    if (!m_lastSwapActive) {
        m_lastSwapActive = active;
        m_lastReportedSwapUsageBytes = used;
        return false;
    }
    // Texts are looked up only for an event, not on every tick.
    const auto raise = [&](EventLevel level, const QString& title, const QString& detail) {
        appendEvent(level, m_text.localized(texts::memorySource), m_text.localized(title), detail,
                    snapshot.refreshedAt);
    };
    const auto inUseDetail = [this, used] {
        return m_text.localizedFormat(texts::swapInUseDetailFormat, {formatByteCount(used)});
    };
    // Starting or ending also resets the base for growth, so after a return to 0 any new use
    // counts as a start, however small.
    if (active != *m_lastSwapActive) {
        m_lastSwapActive = active;
        m_lastReportedSwapUsageBytes = used;
        if (active)
            raise(EventLevel::warning, texts::swapDetectedTitle, inUseDetail());
        else
            raise(EventLevel::info, texts::swapClearedTitle, m_text.localized(texts::swapClearedDetail));
        return true;
    }
    // Swap that stays in use is reported again only after it grew by a whole step.
    if (!active || !m_lastReportedSwapUsageBytes || used < *m_lastReportedSwapUsageBytes + swapGrowthStepBytes)
        return false;
    // The base moves to the present amount, not by one step: reported at 1 GiB and again at 2.5
    // GiB, swap is next reported at 3.5 GiB. Shrinking without reaching 0 does not lower the base,
    // so swap going up and down below that mark stays quiet.
    m_lastReportedSwapUsageBytes = used;
    raise(EventLevel::warning, texts::swapGrewTitle, inUseDetail());
    return true;
}

void MonitorEventRecorder::recordResourceEvent(const LocalMonitorSnapshot& snapshot, bool swapEventRaised)
{
    const double storage = snapshot.storageFraction();
    // Storage alone decides the level, with both limits included: 0.90 is a warning and 0.95
    // critical. The CPU usage only appears in the detail text.
    const LocalMonitorHealth level = storage >= 0.95  ? LocalMonitorHealth::critical
                                     : storage >= 0.9 ? LocalMonitorHealth::warning
                                                      : LocalMonitorHealth::normal;
    if (m_lastResourceHealth == level)
        return;
    // Remembered before the cases that raise nothing are sorted out. A warning left out because of
    // a swap event is therefore not made up for on the next tick, and a silent return to normal
    // lets the next rise raise an event again. A fall from critical to warning is a change too and
    // raises the warning.
    m_lastResourceHealth = level;
    if (level == LocalMonitorHealth::normal || (level == LocalMonitorHealth::warning && swapEventRaised))
        return;
    const bool critical = level == LocalMonitorHealth::critical;
    appendEvent(critical ? EventLevel::critical : EventLevel::warning, m_text.localized(texts::localMonitorSource),
                m_text.localized(critical ? texts::resourceCheckTitle : texts::resourceHighTitle),
                m_text.localizedFormat(texts::resourceDetailFormat,
                                       {formatPercent(snapshot.cpuUsage), formatPercent(snapshot.storageFraction())}),
                snapshot.refreshedAt);
}

void MonitorEventRecorder::recordPresenceChange(const AIApplicationPresenceChange& change, const QDateTime& time)
{
    using Kind = AIApplicationPresenceChange::Kind;
    // Found and started differ in their title only; both take the started detail below.
    const QString& title = change.kind == Kind::found     ? texts::applicationFoundTitleFormat
                           : change.kind == Kind::started ? texts::applicationStartedTitleFormat
                                                          : texts::applicationStoppedTitleFormat;
    const QString& detail =
        change.kind == Kind::stopped ? texts::applicationStoppedDetailFormat : texts::applicationStartedDetailFormat;
    appendEvent(EventLevel::info, change.source, m_text.localizedFormat(title, {change.displayName}),
                m_text.localizedFormat(detail, {change.displayName}), time);
}

}  // namespace tarvel
