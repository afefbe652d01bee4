/*
 * Maps a machine's state to its text and back, and hashes a machine over the five fields its
 * equality compares, so that equal machines hash alike.
 */
#include "app/dashboards/parent/Machine.h"

#include <QHashFunctions>

namespace tarvel {

QString rawValue(MachineState state)
{
    return state == MachineState::online ? QStringLiteral("稼働中") : QStringLiteral("停止中");
}

std::optional<MachineState> machineStateFromRawValue(const QString& text)
{
    // Tries each state's own text from rawValue, so a new state must join this list too.
    for (const MachineState state : {MachineState::online, MachineState::stopped})
        if (text == rawValue(state))
            return state;
    return std::nullopt;
}

size_t qHash(const Machine& machine, size_t seed)
{
    return qHashMulti(seed, machine.id, machine.name, machine.address, machine.icon, rawValue(machine.state));
}

}  // namespace tarvel
