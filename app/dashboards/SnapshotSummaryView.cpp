/*
 * Renders a snapshot as a heading and a block of text lines in two labels. Both show() and
 * showLines() replace the whole body, so the last call wins, and text() reads the result straight
 * back from the labels. The heading is set once in the constructor and isn't retranslated here.
 */
#include "app/dashboards/SnapshotSummaryView.h"

#include "app/core/TarvelLocalization.h"
#include "app/dashboards/DashboardFormatters.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tarvel {

SnapshotSummaryView::SnapshotSummaryView(const QString& heading, TarvelLocalization text, QWidget* parent)
    : QWidget(parent), m_text(text), m_heading(new QLabel(heading, this)), m_body(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    QFont headingFont = m_heading->font();
    headingFont.setPointSize(headingFont.pointSize() + 6);
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_heading);
    layout->addWidget(m_body);
    layout->addStretch();
}

// This overload hides QWidget::show() for callers using this type; making the widget visible needs
// a qualified call or a QWidget pointer.
void SnapshotSummaryView::show(const LocalMonitorSnapshot& s)
{
    using F = ContentViewFormatters;
    const auto localized = [this](const QString& key) { return m_text.localized(key); };
    const bool available = s.isAvailable;
    // Takes no availability flag, so the byte pairs are printed even for an unavailable snapshot.
    // Storage uses the binary formatter here too, unlike the metric cards.
    const auto pair = [](quint64 used, quint64 total) {
        return F::formatBinaryBytes(used) + QStringLiteral(" / ") + F::formatBinaryBytes(total);
    };
    QStringList lines;
    // The order of insertion is the order on screen. With 8 cores the CPU line ends in "(8)". The
    // two network rates go into one arg() call, which fills both markers in a single pass.
    lines << s.hostName << s.operatingSystem + QStringLiteral(" · ") + s.processorName
          << QStringLiteral("CPU  %1 (%2)").arg(F::formatPercent(s.cpuUsage, available)).arg(s.cpuCount)
          << localized(QStringLiteral("メモリ")) + QStringLiteral("  ") + pair(s.memoryUsedBytes, s.memoryTotalBytes)
          << localized(QStringLiteral("ストレージ")) + QStringLiteral("  ")
                 + pair(s.storageUsedBytes, s.storageTotalBytes)
          << localized(QStringLiteral("通信")) + QStringLiteral("  ↓ %1  ↑ %2")
                 .arg(F::formatBitRate(s.downloadBytesPerSecond, available),
                      F::formatBitRate(s.uploadBytesPerSecond, available))
          << localized(QStringLiteral("スワップ使用量")) + QStringLiteral("  ") + pair(s.swapUsedBytes, s.swapTotalBytes)
          << localized(QStringLiteral("稼働時間")) + QStringLiteral("  ") + F::formatUptime(s.uptime, available)
          << localized(QStringLiteral("最終更新")) + QStringLiteral("  ") + F::formatClockTime(s.refreshedAt);
    // The reason is optional, so it is checked before being dereferenced, and it is added as it
    // stands, without localization.
    if (!available && s.unavailableReason)
        lines << *s.unavailableReason;
    m_body->setText(lines.join(u'\n'));
}

// An empty list clears the body and leaves the heading.
void SnapshotSummaryView::showLines(const QStringList& lines) { m_body->setText(lines.join(u'\n')); }

QString SnapshotSummaryView::text() const { return m_heading->text() + u'\n' + m_body->text(); }

}  // namespace tarvel
