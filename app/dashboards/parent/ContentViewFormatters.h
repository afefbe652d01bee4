#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace tarvel {

// The parent dashboard's value rules. ContentView inherits them, so callers write
// ContentView::formatBinaryBytes(...). Every helper is pure; "—" marks a value that is not
// available and also any value outside what a helper can show (NaN, infinities).
struct ContentViewFormatters {
    // "—" when not available; otherwise formatPercent().
    static QString formatPercent(double fraction, bool isAvailable);
    // Powers of 1024 with two decimals; 0 reads "—".
    static QString formatBinaryBytes(quint64 bytes);
    // Powers of 1000 with one decimal; 0 reads "—".
    static QString formatDecimalBytes(quint64 bytes);
    // Bits per second from bytes per second: "800 bps", "1.0 Kbps", up to Mbps ("2000.0 Mbps").
    static QString formatBitRate(double bytesPerSecond, bool isAvailable);
    // "3d 4h", "5h 7m", "12m"; "—" when not available or not positive.
    static QString formatUptime(double seconds, bool isAvailable);
    // "HH:mm:ss" in the local time zone, the same in every display language.
    static QString formatClockTime(const QDateTime& date);
};

}  // namespace tarvel
