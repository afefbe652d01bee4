/*
 * Turns raw figures into short texts with a unit for the tray popover. Storage and swap use powers
 * of 1000, memory uses powers of 1024, and network rates are shown in bits.
 */
#include "app/frame/tray/MonitorMenuBarViewFormatters.h"

#include "app/core/texts/ValueFormatters.h"

#include <cmath>

namespace tarvel {

using value_format::bitsPerSecond;
using value_format::fixed;
using value_format::smallBitRate;

// The first limit above the value picks the unit: 999 gives "999 B" and 1500000 gives "1.5 MB".
QString MonitorMenuBarViewFormatters::formatBytes(quint64 bytes)
{
    const double n = static_cast<double>(bytes);
    if (bytes < 1000)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1'000'000)
        return fixed(n / 1000.0, 1) + QStringLiteral(" KB");
    if (bytes < 1'000'000'000)
        return fixed(n / 1'000'000.0, 1) + QStringLiteral(" MB");
    return fixed(n / 1'000'000'000.0, 1) + QStringLiteral(" GB");
}

QString MonitorMenuBarViewFormatters::formatMemoryPair(quint64 usedBytes, quint64 totalBytes)
{
    const auto side = [](quint64 bytes) {
        // A side of 0 bytes counts as not measured. For example, 8589934592 of 17179869184 gives
        // "8.0 GB / 16.0 GB".
        return bytes == 0 ? unavailableValueText() : fixed(double(bytes) / 1073741824.0, 1) + QStringLiteral(" GB");
    };
    return side(usedBytes) + QStringLiteral(" / ") + side(totalBytes);
}

QString MonitorMenuBarViewFormatters::formatRate(double bytesPerSecond)
{
    const double bits = bitsPerSecond(bytesPerSecond);
    // NaN fails every comparison below, so without this test it would reach smallBitRate.
    if (std::isnan(bits) || bits == INFINITY)
        return unavailableValueText();
    if (bits >= 1'000'000'000.0)
        return fixed(bits / 1'000'000'000.0, 1) + QStringLiteral(" Gbps");
    if (bits >= 1'000'000.0)
        return fixed(bits / 1'000'000.0, 1) + QStringLiteral(" Mbps");
    if (bits >= 1000.0)
        return fixed(bits / 1000.0, 1) + QStringLiteral(" Kbps");
    return smallBitRate(bits);
}

}  // namespace tarvel
