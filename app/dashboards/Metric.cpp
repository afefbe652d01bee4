/*
 * Turns one monitor snapshot into the figures, detail lines, icons, tints and histories of the
 * metric cards. The result is a plain value list that holds copies, so it doesn't depend on the
 * snapshot's lifetime.
 */
#include "app/dashboards/Metric.h"

#include "app/dashboards/DashboardFormatters.h"
#include "app/dashboards/MonitorPalette.h"

namespace tarvel {

QList<Metric> Metric::metrics(const LocalMonitorSnapshot& s, const TarvelLocalization& text)
{
    using F = ContentViewFormatters;
    // This flag reaches the four main values and the network's download detail. The core count and
    // the used/total byte pairs are formatted without it.
    const bool available = s.isAvailable;
    const QString slash = QStringLiteral(" / ");
    // Position matters: MetricsGrid updates its cards by index. Memory goes through the binary
    // byte formatter and storage through the decimal one, while the network card puts upload in
    // the value and download in the detail.
    return {
        {text.localized(QStringLiteral("CPU")), F::formatPercent(s.cpuUsage, available),
         text.localizedFormat(QStringLiteral("コア数: %@"), {QString::number(s.cpuCount)}), QStringLiteral("cpu"),
         MonitorPalette::rgb(0.25, 0.72, 0.95), s.cpuHistory},
        {text.localized(QStringLiteral("メモリ")), F::formatPercent(s.memoryFraction(), available),
         F::formatBinaryBytes(s.memoryUsedBytes) + slash + F::formatBinaryBytes(s.memoryTotalBytes),
         QStringLiteral("memorychip"), MonitorPalette::rgb(0.25, 0.72, 0.95), s.memoryHistory},
        {text.localized(QStringLiteral("ストレージ")), F::formatPercent(s.storageFraction(), available),
         F::formatDecimalBytes(s.storageUsedBytes) + slash + F::formatDecimalBytes(s.storageTotalBytes),
         QStringLiteral("internaldrive"), MonitorPalette::rgb(0.40, 0.80, 0.65), s.storageHistory},
        {text.localized(QStringLiteral("通信")),
         QStringLiteral("↑ ") + F::formatBitRate(s.uploadBytesPerSecond, available),
         QStringLiteral("↓ ") + F::formatBitRate(s.downloadBytesPerSecond, available), QStringLiteral("network"),
         MonitorPalette::rgb(0.40, 0.80, 0.95), s.networkHistory},
    };
}

}  // namespace tarvel
