#pragma once

#include "app/core/cpu/CPUObservationTracker.h"
#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/events/MonitorEvent.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <map>
#include <optional>

namespace tarvel {

class Clock;
class MonitorEventRecorder;
class MonitorHistoryRecorder;
class UserDefaults;

// What becomes of the CPU status the sampling service reports: the high-load and thermal
// episodes, the events for a status or diagnostics that cannot be read, and the CPU failure
// reports. Each CPU event is kept by id in one slot file and moved along as its episode goes
// on. Main thread; owned by the local monitor, which passes each tick's reply.
class CPUStatusRecorder {
public:
    // hasService: whether a sampling service is there to ask; without one there is no status
    // to lose, so only the load is observed. All references must outlive the recorder.
    CPUStatusRecorder(MonitorHistoryRecorder& history, MonitorEventRecorder& events, const UserDefaults& defaults,
                      const Clock& clock, bool hasService);

    // At a start: episodes still marked running were left open by a program that quit. Nobody
    // watched them since, so they end as interrupted at the time last seen.
    void interruptLeftOpenObservations();
    // At a stop: every episode in progress ends as interrupted.
    void interruptAll();
    // One tick: the reply (none when the service did not answer) and the CPU usage (none
    // without a CPU sample) at the measurement's time. Gives the CPU's health afterwards.
    LocalMonitorHealth apply(const std::optional<QVariantMap>& reply, std::optional<double> cpuUsage,
                             const QDateTime& now);
    // Forgets the episodes, where their events are kept and whether the status was readable.
    void reset();

    // The slot file holding each CPU event published since the last reset.
    const std::map<QUuid, QString>& eventSlots() const { return m_eventSlots; }

private:
    void recordFailureReports(const QVariantMap& reply, const QDateTime& now);
    void publishObservation(const CPUObservation& observation);
    // Stores a CPU event by id in the current slot file, taking it out of the file it was in.
    void upsert(MonitorEvent event);

    MonitorHistoryRecorder& m_history;
    MonitorEventRecorder& m_events;
    const UserDefaults& m_defaults;
    const Clock& m_clock;
    bool m_hasService;

    CPUObservationTracker m_tracker;
    std::map<QUuid, QString> m_eventSlots;
    std::optional<bool> m_statusAvailable;
    std::optional<bool> m_diagnosticsAvailable;
};

}  // namespace tarvel
