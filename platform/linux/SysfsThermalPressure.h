#pragma once

#include "platform/ThermalPressure.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvel {

// Thermal pressure from sys/class/thermal/thermal_zone*: each zone's temperature against its
// trip points (trips at or below 0 are ignored), with the Intel thermal_throttle counters of
// sys/devices/system/cpu/cpu*/thermal_throttle, taking the highest level of any zone:
//   4 at a hot trip or within 2 °C of a critical one;
//   3 within 5 °C of a hot or critical trip, or at a passive trip while throttling rises;
//   2 at a passive trip, or when the throttle counts rose since the last reading;
//   1 at the first active trip, or within 10 °C of a passive one;
//   0 otherwise.
// Trip points are set by the firmware or driver and stay put, so each zone's are read once,
// when all of them can be; after that a reading costs each zone's temperature and the
// throttle counters only.
class SysfsThermalPressure final : public ThermalPressure {
public:
    // None when the machine has no thermal zones: there is nothing to follow.
    static std::unique_ptr<SysfsThermalPressure> open(const QString& root = QStringLiteral("/"));

    // None when no zone's temperature can be read.
    std::optional<quint64> level() override;

private:
    // The lowest trip of each kind, in millidegrees.
    struct Limits {
        std::optional<qint64> active, passive, hot, critical;
    };
    struct Zone {
        std::string folder;
        std::vector<std::pair<std::string, std::string>> trips;  // type file, temperature file
        std::optional<Limits> limits;                            // none until every trip was read
    };

    SysfsThermalPressure(std::vector<Zone> zones, std::vector<std::string> throttleCounters);
    bool throttlingRose();
    const Limits& limitsOf(Zone& zone, Limits& partial);

    std::vector<Zone> m_zones;
    std::vector<std::string> m_throttleCounters;
    std::optional<quint64> m_lastThrottleCount;
    std::string m_buffer;
};

}  // namespace tarvel
