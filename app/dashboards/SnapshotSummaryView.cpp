#include "app/dashboards/SnapshotSummaryView.h"

#include <QLabel>
#include <QLocale>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>

namespace tarvel {

namespace {

QString percent(double fraction) { return QString::number(std::lround(fraction * 100)) + u'%'; }

QString bytes(quint64 value)
{
    return QLocale::c().formattedDataSize(qint64(std::min<quint64>(value, quint64(INT64_MAX))), 2,
                                          QLocale::DataSizeTraditionalFormat);
}

QString rate(double bytesPerSecond)
{
    return QString::number(bytesPerSecond * 8.0 / 1'000'000.0, 'f', 1) + QStringLiteral(" Mbps");
}

}  // namespace

SnapshotSummaryView::SnapshotSummaryView(const QString& heading, QWidget* parent)
    : QWidget(parent), m_heading(new QLabel(heading, this)), m_body(new QLabel(this))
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

void SnapshotSummaryView::show(const LocalMonitorSnapshot& s)
{
    QStringList lines;
    lines << s.hostName << s.operatingSystem + QStringLiteral(" · ") + s.processorName
          << QStringLiteral("CPU %1 (%2)").arg(percent(s.cpuUsage)).arg(s.cpuCount)
          << QStringLiteral("Memory %1 / %2").arg(bytes(s.memoryUsedBytes), bytes(s.memoryTotalBytes))
          << QStringLiteral("Storage %1 / %2").arg(bytes(s.storageUsedBytes), bytes(s.storageTotalBytes))
          << QStringLiteral("Network ↓ %1 ↑ %2").arg(rate(s.downloadBytesPerSecond), rate(s.uploadBytesPerSecond))
          << QStringLiteral("Swap %1 / %2").arg(bytes(s.swapUsedBytes), bytes(s.swapTotalBytes))
          << s.refreshedAt.toTimeZone(QTimeZone::systemTimeZone()).toString(QStringLiteral("HH:mm:ss"));
    if (!s.isAvailable && s.unavailableReason)
        lines << *s.unavailableReason;
    m_body->setText(lines.join(u'\n'));
}

QString SnapshotSummaryView::text() const { return m_heading->text() + u'\n' + m_body->text(); }

}  // namespace tarvel
