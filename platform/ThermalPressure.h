#pragma once

#include <QtGlobal>

#include <optional>

namespace tarvel {

// The processor's thermal pressure, 0 (nominal) to 4 (at the limit).
class ThermalPressure {
public:
    virtual ~ThermalPressure() = default;
    // The current level; none when it cannot be read right now.
    virtual std::optional<quint64> level() = 0;
};

}  // namespace tarvel
