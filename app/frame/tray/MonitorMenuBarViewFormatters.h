#pragma once

#include <QString>
#include <QtGlobal>

namespace tarvel {

// The tray popover's value rules. MonitorMenuBarView inherits them. Every helper is pure;
// "—" marks a value no helper can show (NaN, infinities).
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
