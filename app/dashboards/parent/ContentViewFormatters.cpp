#include "app/dashboards/parent/ContentViewFormatters.h"

#include "app/core/texts/ValueFormatters.h"

#include <QLocale>

#include <cmath>

namespace tarvel {

using value_format::bitsPerSecond;
using value_format::fixed;
using value_format::roundedInteger;
using value_format::scaledBytes;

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
    const auto wholeMinutes = roundedInteger(std::trunc(seconds / 60.0));
    if (!wholeMinutes)
        return unavailableValueText();
    const qint64 minutes = *wholeMinutes;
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

}  // namespace tarvel
