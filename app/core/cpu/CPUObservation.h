#pragma once

#include "app/core/texts/JsonSupport.h"

#include <QDateTime>
#include <QUuid>

namespace tarvel {

// One CPU high-load or thermal-pressure episode, carried inside its event.
struct CPUObservation {
    enum class Kind { load, thermal };
    enum class State { running, ended, interrupted };

    QUuid id;  // also the id of the episode's event
    Kind kind = Kind::load;
    QDateTime startedAt;
    QDateTime observedAt;
    State state = State::running;
    double maximumUsage = 0;   // load episodes
    int maximumPressure = 0;   // thermal episodes, 0…4
    bool startWasAlreadyActive = false;

    bool operator==(const CPUObservation&) const = default;
};

QString rawValue(CPUObservation::Kind kind);
QString rawValue(CPUObservation::State state);

// All eight keys are written and required; an unknown kind or state fails.
void to_json(Json& j, const CPUObservation& observation);
void from_json(const Json& j, CPUObservation& observation);

}  // namespace tarvel
