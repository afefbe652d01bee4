#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tarvel {

// "—": a value that is not available, and the text of a value no formatter can show
// (NaN, infinities, percentages beyond the 64-bit range).
QString unavailableValueText();

// A fraction as a whole percentage, halves rounded away from zero: 0.005 → "1%".
QString formatPercent(double fraction);

// A byte count in powers of 1024 with two decimals: 0 → "0 B", 1023 → "1023 B",
// 1536 → "1.50 KB"; "TB" is the largest unit.
QString formatByteCount(quint64 bytes);

namespace value_format {

// x rounded half away from zero, when the result is finite and fits in 64 bits.
std::optional<qint64> roundedInteger(double x);

// The steps of a unit ladder: n below base is "<n> B"; otherwise n is divided by base
// until it is below base or the last unit is reached, and written with `decimals`.
QString scaledBytes(quint64 bytes, double base, int decimals);

// A value with a fixed number of decimals as printf's "%.<n>f" writes it (exact ties to
// the even digit), "." as separator whatever the locale.
QString fixed(double value, int decimals);

// Bits per second from bytes per second; never -0.0, so no rate ever reads "-0".
double bitsPerSecond(double bytesPerSecond);

// A rate below 1000 bps: below 0.1 bps "0 bps", otherwise the whole number of bits.
QString smallBitRate(double bitsPerSecond);

}  // namespace value_format

}  // namespace tarvel
