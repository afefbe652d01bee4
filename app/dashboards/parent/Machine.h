#pragma once

#include <QString>

#include <optional>

namespace tarvel {

// Whether a monitored machine runs; the raw texts are the Japanese lookup keys.
enum class MachineState { online, stopped };

QString rawValue(MachineState state);
// Only an exact raw text makes a state.
std::optional<MachineState> machineStateFromRawValue(const QString& text);

// One entry of the parent dashboard's machine list.
struct Machine {
    QString id;
    QString name;
    QString address;
    QString icon;  // symbol name
    MachineState state = MachineState::online;

    friend bool operator==(const Machine&, const Machine&) = default;
};

size_t qHash(const Machine& machine, size_t seed = 0);

}  // namespace tarvel
