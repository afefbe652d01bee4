/*
 * Checks figures against the bounds of a possible machine, strictly on the way in and leniently on
 * the way out. The member readers and requireReadings throw a DecodingError for a figure out of
 * range, whereas the writtenFigure functions bring it into range and never throw. Two tables pair
 * each resource figure with its key and bound, so that checking and writing work from the same
 * limits.
 */
#include "app/core/PlausibleFigures.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tarvel::plausible {

namespace {

[[noreturn]] void beyond(const char* key)
{
    throw DecodingError(std::string("\"") + key + "\": not a figure a machine can have");
}

// The nine figures with their keys and bounds: the CPU use is a fraction of all processors.
struct RealFigure {
    // A pointer to member lets one loop reach every figure of this type in any ResourceFigures.
    double ResourceFigures::*member;
    const char* key;
    double maximum;
};
struct ByteFigure {
    quint64 ResourceFigures::*member;
    const char* key;
    quint64 maximum;
};
// A new resource figure needs a row in one of these tables, or it is neither checked by
// requireReadings nor limited by writtenFigures. The row order decides which bad figure is named
// first.
constexpr RealFigure realFigures[] = {
    {&ResourceFigures::cpuUsage, "cpuUsage", 1.0},
    {&ResourceFigures::downloadBytesPerSecond, "downloadBytesPerSecond", maximumBytesPerSecond},
    {&ResourceFigures::uploadBytesPerSecond, "uploadBytesPerSecond", maximumBytesPerSecond},
};
constexpr ByteFigure byteFigures[] = {
    {&ResourceFigures::memoryUsedBytes, "memoryUsedBytes", maximumMemoryBytes},
    {&ResourceFigures::memoryTotalBytes, "memoryTotalBytes", maximumMemoryBytes},
    {&ResourceFigures::storageUsedBytes, "storageUsedBytes", maximumStorageBytes},
    {&ResourceFigures::storageTotalBytes, "storageTotalBytes", maximumStorageBytes},
    {&ResourceFigures::swapUsedBytes, "swapUsedBytes", maximumMemoryBytes},
    {&ResourceFigures::swapTotalBytes, "swapTotalBytes", maximumMemoryBytes},
};

}  // namespace

bool isReading(double value, double maximum) { return std::isfinite(value) && value >= 0 && value <= maximum; }

double figureMember(const Json& object, const char* key, double maximum)
{
    const double value = json::doubleMember(object, key);
    if (!isReading(value, maximum))
        beyond(key);
    return reading(value);
}

quint64 bytesMember(const Json& object, const char* key, quint64 maximum)
{
    const quint64 value = json::unsignedMember(object, key);
    if (value > maximum)
        beyond(key);
    return value;
}

qint64 countMember(const Json& object, const char* key, qint64 maximum)
{
    const qint64 value = json::integerMember(object, key);
    // The count is signed, so a negative one has to be refused here; bytesMember needs no such
    // test.
    if (value < 0 || value > maximum)
        beyond(key);
    return value;
}

void requireReadings(ResourceFigures& figures)
{
    for (const RealFigure& figure : realFigures) {
        if (!isReading(figures.*figure.member, figure.maximum))
            beyond(figure.key);
        // Written back because -0 passes the range check and is turned into 0 here. When a later
        // figure throws, the earlier ones have already been rewritten.
        figures.*figure.member = reading(figures.*figure.member);
    }
    for (const ByteFigure& figure : byteFigures)
        if (figures.*figure.member > figure.maximum)
            beyond(figure.key);
}

double writtenFigure(double value, double maximum)
{
    // Tested before the min, because std::min(NaN, maximum) returns NaN. Infinity gives 0 here
    // rather than the bound, and -0 becomes a plain 0.
    if (!std::isfinite(value) || value <= 0)
        return 0;
    return std::min(value, maximum);
}

quint64 writtenFigure(quint64 value, quint64 maximum) { return std::min(value, maximum); }

qint64 writtenFigure(qint64 value, qint64 minimum, qint64 maximum) { return std::clamp(value, minimum, maximum); }

ResourceFigures writtenFigures(const ResourceFigures& figures)
{
    // Works on a copy, so the caller keeps the unlimited figures.
    ResourceFigures written = figures;
    for (const RealFigure& figure : realFigures)
        written.*figure.member = writtenFigure(figures.*figure.member, figure.maximum);
    for (const ByteFigure& figure : byteFigures)
        written.*figure.member = writtenFigure(figures.*figure.member, figure.maximum);
    return written;
}

}  // namespace tarvel::plausible
