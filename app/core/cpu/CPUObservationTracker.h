#pragma once

#include "app/core/cpu/CPUObservation.h"
#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/events/MonitorEvent.h"
#include "app/core/texts/TarvelLocalization.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tarvel {

// Turns one CPU reading per refresh into high-load and thermal-pressure episodes and says
// which of them must be (re)published. A plain value: it reads no clock, so the caller's
// refresh time is the only time it knows, and it is changed only by its own operations.
//
// A load episode opens at a usage of 0.95 or more, counts usage of 0.9 or more as still high,
// is first shown once it has lasted 30 minutes, then at most once a minute while high, and
// ends after a full minute below 0.9 (its end time is the moment usage dropped). A thermal
// episode covers levels 2 to 4 and is shown at once, on every new maximum and at most once a
// minute otherwise. Readings further apart than 10 seconds, or not moving forward, leave a
// stretch nobody watched: every open episode is interrupted rather than assumed to have gone on.
class CPUObservationTracker {
public:
    // Feeds one refresh: usage is a fraction 0…1 or none when the counters were not read,
    // pressure the thermal level 0…4 or none. Anything outside those ranges counts as no
    // reading. Returns the observations to publish, in order: the interruptions caused by a
    // gap, then the load episode's, then the thermal episode's.
    QList<CPUObservation> update(std::optional<double> usage, std::optional<qint64> pressure,
                                 const QDateTime& now);

    // The open episodes marked interrupted (load first; a load episode only if it was ever
    // published) with their last observed time kept; leaves the tracker empty.
    QList<CPUObservation> interruptAll();

    bool hasActiveThermalObservation() const { return m_thermal.has_value(); }

    // Critical while a thermal episode is open, warning while a load episode has been shown,
    // otherwise normal: a load episode still within its first 30 minutes shows nothing.
    LocalMonitorHealth cpuHealth() const;

    const std::optional<CPUObservation>& load() const { return m_load; }
    const std::optional<CPUObservation>& thermal() const { return m_thermal; }

    bool operator==(const CPUObservationTracker&) const = default;

private:
    void updateLoad(std::optional<double> usage, const QDateTime& now, QList<CPUObservation>& out);
    void updateThermal(std::optional<qint64> pressure, const QDateTime& now, QList<CPUObservation>& out);
    void closeLoad();

    std::optional<CPUObservation> m_load;
    std::optional<CPUObservation> m_thermal;
    std::optional<QDateTime> m_lowSince;
    bool m_loadPublished = false;
    std::optional<QDateTime> m_lastLoadPublish;
    std::optional<QDateTime> m_lastThermalPublish;
    std::optional<QDateTime> m_lastSample;
    std::optional<qint64> m_previousPressure;
};

// The name of a thermal level, levels outside 0…4 clamped: "Nominal", "Moderate", "Heavy",
// "Trapping", "Sleeping".
QString thermalLevelName(qint64 level);

// The event that shows an observation, in the current display language: same id as the
// observation, stamped with its last observed time, critical for thermal and warning for
// load episodes whatever their state, source "CPU", the observation attached.
MonitorEvent cpuObservationEvent(const CPUObservation& observation, const TarvelLocalization& text);

}  // namespace tarvel
