/*
 * Turns fractions, byte counts, transfer rates, durations and times into the short texts that the
 * two dashboards and the tray popover show. The three sets of helpers keep no state between calls
 * and lean on the shared rounding functions of value_format. Rates are first turned into bits, and
 * their unit is picked from the unrounded number. Cut-offs, decimals and the reading of zero
 * differ between the sets, so a change to one seldom carries over to the others.
 */
#include "app/dashboards/kit/DashboardFormatters.h"

#include "app/core/texts/ValueFormatters.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace tarvel {

namespace {

using value_format::fixed;
using value_format::roundedInteger;
using value_format::scaledBytes;

// Bits per second; adding 0.0 turns -0.0 into 0.0 so no "-0" is ever shown.
double bitsPerSecond(double bytesPerSecond) { return bytesPerSecond * 8.0 + 0.0; }

// Rates below 0.1 bps read "0 bps"; up to 1000 the whole number of bits.
QString smallRate(double bits)
{
    // Negative rates end here too. NaN would fail this comparison and go on to the dereference
    // below, so both callers turn it away first.
    if (bits < 0.1)
        return QStringLiteral("0 bps");
    return QString::number(*roundedInteger(bits)) + QStringLiteral(" bps");
}

}  // namespace

QString ContentViewFormatters::formatPercent(double fraction, bool isAvailable)
{
    return isAvailable ? tarvel::formatPercent(fraction) : unavailableValueText();
}

QString ContentViewFormatters::formatBinaryBytes(quint64 bytes)
{
    return bytes == 0 ? unavailableValueText() : scaledBytes(bytes, 1024.0, 2);
}

QString ContentViewFormatters::formatDecimalBytes(quint64 bytes)
{
    return bytes == 0 ? unavailableValueText() : scaledBytes(bytes, 1000.0, 1);
}

QString ContentViewFormatters::formatBitRate(double bytesPerSecond, bool isAvailable)
{
    // Finiteness is tested after the multiplication, so a finite input that overflows when
    // multiplied by 8 also reads as unavailable.
    const double bits = bitsPerSecond(bytesPerSecond);
    if (!isAvailable || !std::isfinite(bits))
        return unavailableValueText();
    if (bits < 1000.0)
        return fixed(bits, 0) + QStringLiteral(" bps");
    if (bits < 1'000'000.0)
        return fixed(bits / 1000.0, 1) + QStringLiteral(" Kbps");
    return fixed(bits / 1'000'000.0, 1) + QStringLiteral(" Mbps");
}

QString ContentViewFormatters::formatUptime(double seconds, bool isAvailable)
{
    // `!(seconds > 0)` also catches NaN.
    if (!isAvailable || !(seconds > 0) || !std::isfinite(seconds))
        return unavailableValueText();
    // Truncating first drops a begun minute: 119 s gives 1, not 2. An empty result from the
    // conversion must be caught before it is dereferenced.
    const auto wholeMinutes = roundedInteger(std::trunc(seconds / 60.0));
    if (!wholeMinutes)
        return unavailableValueText();
    const qint64 minutes = *wholeMinutes;
    // Hours left over after whole days: 273,900 s is 4565 minutes or 76 hours, which gives 3 days
    // and 4 hours, "3d 4h"; the last 5 minutes are not shown.
    const qint64 hours = (minutes / 60) % 24;
    if (minutes >= 1440)
        return QStringLiteral("%1d %2h").arg(minutes / 1440).arg(hours);
    if (hours >= 1)
        return QStringLiteral("%1h %2m").arg(hours).arg(minutes % 60);
    return QStringLiteral("%1m").arg(minutes % 60);
}

QString ContentViewFormatters::formatClockTime(const QDateTime& date)
{
    if (!date.isValid())
        return unavailableValueText();
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(date.toLocalTime(), QStringLiteral("HH:mm:ss"));
}

QString ChildMonitorViewFormatters::formatBinaryBytes(quint64 bytes)
{
    return ContentViewFormatters::formatBinaryBytes(bytes);
}

QString ChildMonitorViewFormatters::formatDecimalBytes(quint64 bytes)
{
    // Without the zero test of the parent dashboard's helper, a count of 0 is shown as a figure.
    return scaledBytes(bytes, 1000.0, 1);
}

QString ChildMonitorViewFormatters::formatBitRate(double bytesPerSecond)
{
    static const std::array<const char*, 3> units = {" Kbps", " Mbps", " Gbps"};
    const double bits = bitsPerSecond(bytesPerSecond);
    if (std::isnan(bits) || bits == INFINITY)
        return unavailableValueText();
    if (bits < 1000.0)
        return smallRate(bits);
    double value = bits / 1000.0;
    std::size_t unit = 0;
    // The bound on unit keeps the index inside the array and lets Gbps grow past 1000. For
    // 2,000,000,000 bits, value goes from 2,000,000 through 2000 to 2, giving "2.0 Gbps".
    while (value >= 1000.0 && unit + 1 < units.size()) {
        value /= 1000.0;
        ++unit;
    }
    return fixed(value, 1) + QLatin1String(units[unit]);
}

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
    // Each side is judged alone, so 8,589,934,592 used bytes with a total of 0 read "8.0 GB / —".
    const auto side = [](quint64 bytes) {
        return bytes == 0 ? unavailableValueText() : fixed(double(bytes) / 1073741824.0, 1) + QStringLiteral(" GB");
    };
    return side(usedBytes) + QStringLiteral(" / ") + side(totalBytes);
}

QString MonitorMenuBarViewFormatters::formatRate(double bytesPerSecond)
{
    const double bits = bitsPerSecond(bytesPerSecond);
    if (std::isnan(bits) || bits == INFINITY)
        return unavailableValueText();
    // The tests have only lower bounds, so the largest unit must come first; with Kbps tested
    // first, no rate would reach Mbps or Gbps.
    if (bits >= 1'000'000'000.0)
        return fixed(bits / 1'000'000'000.0, 1) + QStringLiteral(" Gbps");
    if (bits >= 1'000'000.0)
        return fixed(bits / 1'000'000.0, 1) + QStringLiteral(" Mbps");
    if (bits >= 1000.0)
        return fixed(bits / 1000.0, 1) + QStringLiteral(" Kbps");
    return smallRate(bits);
}

}  // namespace tarvel
