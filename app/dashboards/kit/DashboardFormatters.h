#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace tarvel {

// Each screen formats its values with its own small rules; these are the helpers of the
// parent dashboard (ContentView), the child dashboard (ChildMonitorView) and the tray
// popover (MonitorMenuBarView). The view classes inherit them, so callers write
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

struct ChildMonitorViewFormatters {
    // Powers of 1024 with two decimals; 0 reads "—".
    static QString formatBinaryBytes(quint64 bytes);
    // Powers of 1000 with one decimal; 0 reads "0 B".
    static QString formatDecimalBytes(quint64 bytes);
    // Bits per second in steps of 1000 up to Gbps; below 0.1 bps "0 bps".
    static QString formatBitRate(double bytesPerSecond);
};

struct MonitorMenuBarViewFormatters {
    // "512 B", "1.5 KB", "2.3 MB", "2000.0 GB": decimal units up to GB.
    static QString formatBytes(quint64 bytes);
    // Used and total memory: each in units of 2^30 bytes with one decimal and " GB", the
    // size the dashboards' "GB" means, "—" where its count is 0, joined by " / ". The swap
    // beside it keeps formatBytes().
    static QString formatMemoryPair(quint64 usedBytes, quint64 totalBytes);
    // Bits per second: "800 bps", "1.0 Kbps", "2.0 Gbps"; below 0.1 bps "0 bps".
    static QString formatRate(double bytesPerSecond);
};

}  // namespace tarvel
