#include "app/core/clients/AIProcessMonitorClient.h"

#include "platform/SamplingServices.h"

#include <cmath>
#include <limits>

namespace tarvel {

bool isPayloadNumber(const QVariant& value)
{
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

// An unsigned 64-bit count from whatever number carried it: a negative integer wraps as the
// same bits would, a fraction is cut, and a float outside the range is held to it.
quint64 unsignedCount(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Float:
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (!(number > 0))
            return 0;
        if (number >= 18446744073709551616.0)
            return std::numeric_limits<quint64>::max();
        return quint64(number);
    }
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return value.toULongLong();
    default:
        return quint64(value.toLongLong());
    }
}

}  // namespace

std::optional<AIProcessMonitorSnapshot> AIProcessMonitorSnapshot::fromPayload(const QVariantMap& payload)
{
    const QVariant isRunning = payload.value(sampling_services::reply::isRunning);
    const QVariant isAvailable = payload.value(sampling_services::reply::isAvailable);
    const QVariant cpuUsage = payload.value(sampling_services::reply::cpuUsage);
    const QVariant memoryBytes = payload.value(sampling_services::reply::memoryBytes);
    if (!isPayloadNumber(isRunning) || !isPayloadNumber(isAvailable) || !isPayloadNumber(cpuUsage) || !isPayloadNumber(memoryBytes))
        return std::nullopt;
    AIProcessMonitorSnapshot snapshot;
    snapshot.isRunning = isRunning.toDouble() != 0;
    snapshot.isAvailable = isAvailable.toDouble() != 0;
    snapshot.cpuUsage = cpuUsage.toDouble();
    snapshot.memoryBytes = unsignedCount(memoryBytes);
    const QVariant version = payload.value(sampling_services::reply::applicationVersion);
    if (version.typeId() == QMetaType::QString && !version.toString().isEmpty())
        snapshot.applicationVersion = version.toString();
    return snapshot;
}

}  // namespace tarvel
