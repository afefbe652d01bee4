/*
 * Turns byte counts and byte rates into display text, handing byte scaling to shared helpers and
 * choosing the bit-rate unit here.
 */
#include "app/dashboards/child/ChildMonitorViewFormatters.h"

#include "app/core/texts/ValueFormatters.h"
#include "app/dashboards/parent/ContentViewFormatters.h"

#include <array>
#include <cmath>

namespace tarvel {

using value_format::bitsPerSecond;
using value_format::fixed;
using value_format::scaledBytes;
using value_format::smallBitRate;

QString ChildMonitorViewFormatters::formatBinaryBytes(quint64 bytes)
{
    return ContentViewFormatters::formatBinaryBytes(bytes);
}

QString ChildMonitorViewFormatters::formatDecimalBytes(quint64 bytes)
{
    return scaledBytes(bytes, 1000.0, 1);
}

QString ChildMonitorViewFormatters::formatBitRate(double bytesPerSecond)
{
    static const std::array<const char*, 3> units = {" Kbps", " Mbps", " Gbps"};
    const double bits = bitsPerSecond(bytesPerSecond);
    if (std::isnan(bits) || bits == INFINITY)
        return unavailableValueText();
    // Rates under 1000 bits per second take no prefix; the unit table starts at Kbps, hence the
    // first division below.
    if (bits < 1000.0)
        return smallBitRate(bits);
    double value = bits / 1000.0;
    std::size_t unit = 0;
    // The size check stops at Gbps: 1,500,000 bits per second go from 1500 to 1.5 Mbps, while
    // 5,000,000,000,000 stay at 5000.0 Gbps.
    while (value >= 1000.0 && unit + 1 < units.size()) {
        value /= 1000.0;
        ++unit;
    }
    return fixed(value, 1) + QLatin1String(units[unit]);
}

}  // namespace tarvel
