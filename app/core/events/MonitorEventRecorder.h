#pragma once

#include "app/core/applications/AIApplicationPresenceTracker.h"
#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/events/MonitorEvent.h"
#include "app/core/history/MonitorHistoryRecorder.h"
#include "app/core/texts/TarvelLocalization.h"

#include <QObject>

#include <optional>
#include <vector>

namespace tarvel {

class UserDefaults;

// The local monitor's events and the period health they add up to: the one funnel every event
// but the CPU observation events goes through, the change detectors of swap, storage and memory
// pressure, and the start and recovery events. Texts are looked up in the display language the
// given defaults hold when the event is raised; events carry the time the caller gives them.
class MonitorEventRecorder : public QObject {
    Q_OBJECT
public:
    static constexpr quint64 swapGrowthStepBytes = 1ull << 30;

    // Both must outlive the recorder.
    MonitorEventRecorder(MonitorHistoryRecorder& history, const UserDefaults& defaults, QObject* parent = nullptr);

    const std::vector<MonitorEvent>& events() const { return m_events; }  // newest first
    LocalMonitorHealth periodHealth() const { return m_periodHealth; }

    // Critical if any event is, else warning if any is, else normal.
    static LocalMonitorHealth periodHealth(const std::vector<MonitorEvent>& events);

    // The funnel: stamps the event, raises the period health, adds it to the open history slot
    // (or, without one, to the list in memory) and publishes the events.
    void appendEvent(EventLevel level, const QString& source, const QString& title, const QString& detail,
                     const QDateTime& time);

    // An event stored by the caller (the CPU events, kept in place by id): raise the period
    // health with its level and show the window's events.
    void showStoredEvent(EventLevel level, std::vector<MonitorEvent> windowEvents);

    // A history slot has just been opened: show its window and its health.
    void showSlot(const MonitorHistoryRecorder::OpenedSlot& slot);
    // The history was started over: no events, normal health, every detector reset.
    void clear();
    // Forgets the states the change detectors compare with.
    void resetTracking();

    // The next raiseStartEvents() writes the monitoring-start event (once per start).
    void expectMonitoringStart() { m_pendingMonitoringStart = true; }
    // The recovery event when the slot had to be started over, then a pending start event.
    void raiseStartEvents(bool historyRecovered, const QDateTime& time);

    // Swap starting, ending, or growing by a whole step while in use; whether an event was raised.
    bool recordSwapEvents(const LocalMonitorSnapshot& snapshot);
    // A change of the storage level; the warning is left out when a swap event was just raised.
    void recordResourceEvent(const LocalMonitorSnapshot& snapshot, bool swapEventRaised);

    // The memory-pressure level last handled; none after a start until the first arrives.
    std::optional<MemoryPressureState> memoryPressureLevel() const { return m_lastMemoryPressureLevel; }
    // Stores a new level; a change from an earlier one becomes an event.
    void recordMemoryPressure(MemoryPressureState level, const LocalMonitorSnapshot& snapshot);
    void forgetMemoryPressureLevel() { m_lastMemoryPressureLevel.reset(); }

    // An application's presence change; its source is a name and stays as it is.
    void recordPresenceChange(const AIApplicationPresenceChange& change, const QDateTime& time);

signals:
    void eventsChanged();
    void periodHealthChanged();

private:
    // Raises, never lowers, the period health.
    void raisePeriodHealth(EventLevel level);
    void publishPeriodHealth(LocalMonitorHealth health);
    void publishEvents(std::vector<MonitorEvent> events);

    MonitorHistoryRecorder& m_history;
    TarvelLocalization m_text;
    std::vector<MonitorEvent> m_events;
    LocalMonitorHealth m_periodHealth = LocalMonitorHealth::normal;
    std::optional<LocalMonitorHealth> m_lastResourceHealth;
    std::optional<bool> m_lastSwapActive;
    std::optional<quint64> m_lastReportedSwapUsageBytes;
    std::optional<MemoryPressureState> m_lastMemoryPressureLevel;
    bool m_pendingMonitoringStart = true;
};

}  // namespace tarvel
