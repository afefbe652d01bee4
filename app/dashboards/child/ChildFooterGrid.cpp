/*
 * Arranges three label-over-value cells and one status cell in an adaptive grid and fills them
 * from a host record. The constructor adds the cells with empty texts, and setValues later writes
 * label and value together. Until that first call only the status cell shows a word, since it
 * starts out as unavailable by itself.
 */
#include "app/dashboards/child/ChildFooterGrid.h"

#include "app/core/texts/ValueFormatters.h"
#include "app/dashboards/kit/AdaptiveGridLayout.h"
#include "app/dashboards/child/ChildFooterValue.h"
#include "app/dashboards/child/ChildHostStatus.h"

#include <QBoxLayout>
#include <QLocale>

namespace tarvel {

ChildFooterGrid::ChildFooterGrid(TarvelLocalization text, QWidget* parent)
    : QWidget(parent),
      m_text(text),
      m_host(new ChildFooterValue(QString(), QString())),
      m_system(new ChildFooterValue(QString(), QString())),
      m_lastCheck(new ChildFooterValue(QString(), QString())),
      m_status(new ChildHostStatus(8, QStringLiteral("親機実測"), 11, 7, text))
{
    auto* grid = new AdaptiveGridLayout(150, 18, 10, this);
    grid->setContentsMargins(0, 0, 0, 0);
    // The operating system's full name takes the room the short values leave.
    grid->setSharesByContent(true);
    grid->addWidget(m_host);
    grid->addWidget(m_system);
    grid->addWidget(m_lastCheck);
    // The status is shorter than a two-line value, so it sits in a cell of its own that is at
    // least 32 high. There it is centred vertically and kept at the leading edge, while the
    // stretch takes the spare width.
    auto* statusCell = new QWidget;
    statusCell->setMinimumHeight(32);
    auto* statusLayout = new QHBoxLayout(statusCell);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addWidget(m_status, 0, Qt::AlignLeft | Qt::AlignVCenter);
    statusLayout->addStretch();
    grid->addWidget(statusCell);
}

QString ChildFooterGrid::lastCheckText(const std::optional<QDateTime>& lastUpdated)
{
    // A missing time and an invalid one both give the placeholder. Otherwise the time is converted
    // to the local zone before the date is dropped: 23:30 UTC reads as 08:30 on a machine at
    // UTC+9.
    if (!lastUpdated || !lastUpdated->isValid())
        return unavailableValueText();
    return QLocale::system().toString(lastUpdated->toLocalTime().time(), QLocale::ShortFormat);
}

void ChildFooterGrid::setValues(const MonitorAPIHost& host, const std::optional<QDateTime>& lastUpdated)
{
    m_host->setValues(m_text.localized(QStringLiteral("ホスト名")), host.name);
    m_system->setValues(m_text.localized(QStringLiteral("OS")), host.operatingSystem);
    m_lastCheck->setValues(m_text.localized(QStringLiteral("最終確認")), lastCheckText(lastUpdated));
    m_status->setAvailable(host.available);
}

}  // namespace tarvel
