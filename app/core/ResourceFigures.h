#pragma once

#include "app/core/texts/JsonSupport.h"

namespace tarvel {

// The nine resource figures that a snapshot, a stored sample and the API's metrics and
// history samples all carry under the same names and JSON keys.
struct ResourceFigures {
    double cpuUsage = 0;  // fraction 0–1
    quint64 memoryUsedBytes = 0;
    quint64 memoryTotalBytes = 0;
    quint64 storageUsedBytes = 0;  // of the system volume
    quint64 storageTotalBytes = 0;
    double downloadBytesPerSecond = 0;
    double uploadBytesPerSecond = 0;
    quint64 swapUsedBytes = 0;
    quint64 swapTotalBytes = 0;

    bool operator==(const ResourceFigures&) const = default;
};

// Works on any record with those members (the snapshot has them without this base).

template <typename From, typename To>
void copyResourceFigures(const From& from, To& to)
{
    to.cpuUsage = from.cpuUsage;
    to.memoryUsedBytes = from.memoryUsedBytes;
    to.memoryTotalBytes = from.memoryTotalBytes;
    to.storageUsedBytes = from.storageUsedBytes;
    to.storageTotalBytes = from.storageTotalBytes;
    to.downloadBytesPerSecond = from.downloadBytesPerSecond;
    to.uploadBytesPerSecond = from.uploadBytesPerSecond;
    to.swapUsedBytes = from.swapUsedBytes;
    to.swapTotalBytes = from.swapTotalBytes;
}

inline void writeResourceFigures(Json& j, const ResourceFigures& f)
{
    j["cpuUsage"] = f.cpuUsage;
    j["memoryUsedBytes"] = f.memoryUsedBytes;
    j["memoryTotalBytes"] = f.memoryTotalBytes;
    j["storageUsedBytes"] = f.storageUsedBytes;
    j["storageTotalBytes"] = f.storageTotalBytes;
    j["downloadBytesPerSecond"] = f.downloadBytesPerSecond;
    j["uploadBytesPerSecond"] = f.uploadBytesPerSecond;
    j["swapUsedBytes"] = f.swapUsedBytes;
    j["swapTotalBytes"] = f.swapTotalBytes;
}

// Every figure is required; throws DecodingError naming the first one missing or mistyped.
inline void readResourceFigures(const Json& j, ResourceFigures& f)
{
    f.cpuUsage = json::doubleMember(j, "cpuUsage");
    f.memoryUsedBytes = json::unsignedMember(j, "memoryUsedBytes");
    f.memoryTotalBytes = json::unsignedMember(j, "memoryTotalBytes");
    f.storageUsedBytes = json::unsignedMember(j, "storageUsedBytes");
    f.storageTotalBytes = json::unsignedMember(j, "storageTotalBytes");
    f.downloadBytesPerSecond = json::doubleMember(j, "downloadBytesPerSecond");
    f.uploadBytesPerSecond = json::doubleMember(j, "uploadBytesPerSecond");
    f.swapUsedBytes = json::unsignedMember(j, "swapUsedBytes");
    f.swapTotalBytes = json::unsignedMember(j, "swapTotalBytes");
}

}  // namespace tarvel
