#pragma once

#include <QString>
#include <QtGlobal>

namespace tarvel {

// The child dashboard's value rules. ChildMonitorView inherits them. Every helper is pure;
// "—" marks a value no helper can show (NaN, infinities).
struct ChildMonitorViewFormatters {
    // Powers of 1024 with two decimals; 0 reads "—".
    static QString formatBinaryBytes(quint64 bytes);
    // Powers of 1000 with one decimal; 0 reads "0 B".
    static QString formatDecimalBytes(quint64 bytes);
    // Bits per second in steps of 1000 up to Gbps; below 0.1 bps "0 bps".
    static QString formatBitRate(double bytesPerSecond);
};

}  // namespace tarvel
