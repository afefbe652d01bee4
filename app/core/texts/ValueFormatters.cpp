#include "app/core/texts/ValueFormatters.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tarvel {

QString unavailableValueText() { return QStringLiteral("\u2014"); }

namespace value_format {

std::optional<qint64> roundedInteger(double x)
{
    const double r = std::round(x);  // halves away from zero
    // 2^63 is exact as a double; every double below it converts without overflow.
    if (!std::isfinite(r) || r < -9223372036854775808.0 || r >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(r);
}

QString fixed(double value, int decimals)
{
    // to_chars writes as printf does in the "C" locale, exact ties to the even digit
    // (1.125 → "1.12"); QString::number would round them away from zero.
    char text[400];  // room for the largest finite double with its decimals
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (error != std::errc())
        return QString::number(value, 'f', decimals);
    return QString::fromLatin1(text, end - text);
}

QString scaledBytes(quint64 bytes, double base, int decimals)
{
    static const std::array<const char*, 4> units = {"KB", "MB", "GB", "TB"};
    if (static_cast<double>(bytes) < base)
        return QString::number(bytes) + QStringLiteral(" B");
    double value = static_cast<double>(bytes) / base;
    std::size_t unit = 0;
    while (value >= base && unit + 1 < units.size()) {
        value /= base;
        ++unit;
    }
    return fixed(value, decimals) + u' ' + QLatin1String(units[unit]);
}

// Adding 0.0 turns -0.0 into 0.0.
double bitsPerSecond(double bytesPerSecond) { return bytesPerSecond * 8.0 + 0.0; }

QString smallBitRate(double bitsPerSecond)
{
    if (bitsPerSecond < 0.1)
        return QStringLiteral("0 bps");
    return QString::number(*roundedInteger(bitsPerSecond)) + QStringLiteral(" bps");
}

}  // namespace value_format

QString formatPercent(double fraction)
{
    const auto percent = value_format::roundedInteger(fraction * 100.0);
    if (!percent)
        return unavailableValueText();
    return QString::number(*percent) + u'%';
}

QString formatByteCount(quint64 bytes)
{
    return value_format::scaledBytes(bytes, 1024.0, 2);
}

}  // namespace tarvel
