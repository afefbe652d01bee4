/*
 * Turns a service's loosely typed reply dictionary into a typed snapshot, or rejects it whole.
 * Decoding first checks that the four required values are numeric, then converts the flags and the
 * byte count through helpers that can each refuse, and fills the snapshot once the figures have
 * passed. The version is the optional part: a bad one is dropped without costing the reply.
 */
#include "app/core/clients/AIProcessMonitorClient.h"

#include "app/core/PlausibleFigures.h"
#include "platform/SamplingServices.h"

#include <cmath>

namespace tarvel {

bool isPayloadNumber(const QVariant& value)
{
    // Goes by the stored type, not by what could be converted: a string "12" is refused. An absent
    // key yields an invalid QVariant, which ends in the default branch too.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

namespace {

// An unsigned 64-bit count of bytes from whatever number carried it, a fraction cut; none
// when it is negative, not finite or past what a machine can hold.
std::optional<quint64> byteCount(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Float:
    case QMetaType::Double: {
        const double number = value.toDouble();
        // Checked before the cast, because converting NaN or an out-of-range double to an integer
        // is undefined behaviour.
        if (!plausible::isReading(number, double(plausible::maximumMemoryBytes)))
            return std::nullopt;
        return quint64(number);
    }
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const quint64 number = value.toULongLong();
        return number <= plausible::maximumMemoryBytes ? std::optional(number) : std::nullopt;
    }
    default: {
        // Signed types and Booleans come here. The sign is tested first, since the cast would turn
        // -1 into 18446744073709551615.
        const qint64 number = value.toLongLong();
        if (number < 0 || quint64(number) > plausible::maximumMemoryBytes)
            return std::nullopt;
        return quint64(number);
    }
    }
}

// A flag sent as a number: none when the number is not finite.
std::optional<bool> flag(const QVariant& value)
{
    const double number = value.toDouble();
    // NaN compares unequal to 0 and would otherwise read as true; a finite 0.5 does count as true.
    return std::isfinite(number) ? std::optional(number != 0) : std::nullopt;
}

}  // namespace

std::optional<AIProcessMonitorSnapshot> AIProcessMonitorSnapshot::fromPayload(const QVariantMap& payload,
                                                                              qint64 processorCount)
{
    const QVariant isRunning = payload.value(sampling_services::reply::isRunning);
    const QVariant isAvailable = payload.value(sampling_services::reply::isAvailable);
    const QVariant cpuUsage = payload.value(sampling_services::reply::cpuUsage);
    const QVariant memoryBytes = payload.value(sampling_services::reply::memoryBytes);
    // Has to precede the conversions: they give 0 for a missing value, which would pass for a
    // genuine reading.
    if (!isPayloadNumber(isRunning) || !isPayloadNumber(isAvailable) || !isPayloadNumber(cpuUsage) || !isPayloadNumber(memoryBytes))
        return std::nullopt;
    const std::optional<bool> running = flag(isRunning);
    const std::optional<bool> available = flag(isAvailable);
    const double cpu = cpuUsage.toDouble();
    const std::optional<quint64> memory = byteCount(memoryBytes);
    if (!running || !available || !memory || !plausible::isReading(cpu, plausible::maximumCPUSeconds(processorCount)))
        return std::nullopt;
    AIProcessMonitorSnapshot snapshot;
    snapshot.isRunning = *running;
    snapshot.isAvailable = *available;
    snapshot.cpuUsage = plausible::reading(cpu);
    snapshot.memoryBytes = *memory;
    const QVariant version = payload.value(sampling_services::reply::applicationVersion);
    if (version.typeId() == QMetaType::QString && !version.toString().isEmpty())
        snapshot.applicationVersion = version.toString();
    return snapshot;
}

}  // namespace tarvel
