#include "app/dashboards/parent/FooterView.h"

#include "app/dashboards/kit/AdaptiveGridLayout.h"
#include "app/dashboards/parent/ContentViewFormatters.h"
#include "app/dashboards/kit/DashboardLabel.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/MonitorText.h"
#include "app/dashboards/kit/StatusDot.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tarvel {

QList<FooterView::Cell> FooterView::cells(const QString& machineAddress, const LocalMonitorSnapshot& snapshot,
                                          const TarvelLocalization& text)
{
    return {
        {text.localized(QStringLiteral("ホスト名")), snapshot.hostName},
        {text.localized(QStringLiteral("OS")), snapshot.operatingSystem},
        {text.localized(QStringLiteral("接続先")), machineAddress},
        {text.localized(QStringLiteral("最終確認")), ContentViewFormatters::formatClockTime(snapshot.refreshedAt)},
        {text.localized(QStringLiteral("監視バージョン")), monitorVersion},
    };
}

namespace {

// The grid is in place before the panel sees its content, so the panel sizes itself by the
// grid's height at its width from the start.
QWidget* gridContent()
{
    auto* content = new QWidget;
    // An operating system's full name needs far more room than a clock time: the cells share
    // a row by what they hold, so the long ones do not wrap beside empty room.
    (new AdaptiveGridLayout(128, 20, 12, content))->setSharesByContent(true);
    return content;
}

}  // namespace

FooterView::FooterView(TarvelLocalization text, QWidget* parent)
    : EmbossedPanel(11, 15, false, gridContent(), parent),
      m_text(text),
      m_statusDot(new StatusDot(8)),
      m_status(new DashboardLabel(QString(), MonitorText::font(12, QFont::DemiBold), MonitorPalette::warning()))
{
    auto* grid = static_cast<AdaptiveGridLayout*>(content()->layout());
    for (int i = 0; i < 5; ++i) {
        auto* cell = new QWidget;
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* label = new DashboardLabel(QString(), MonitorText::font(9, QFont::Medium),
                                         MonitorPalette::secondaryText());
        auto* value = new DashboardLabel(QString(), MonitorText::font(10, QFont::Medium, MonitorText::Design::Monospaced),
                                         MonitorPalette::primaryText());
        // Long values (an operating system's full name) wrap rather than lose their end.
        label->setMaximumLines(0);
        value->setMaximumLines(0);
        column->addWidget(label);
        column->addWidget(value);
        column->addStretch(1);
        m_labels << label;
        m_values << value;
        grid->addWidget(cell);
    }
    auto* status = new QWidget;
    status->setMinimumHeight(36);
    auto* row = new QHBoxLayout(status);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    // The status takes the rest of its cell and wraps there, like the values beside it,
    // rather than losing its end in a narrow cell.
    m_status->setMaximumLines(0);
    row->addWidget(m_statusDot, 0, Qt::AlignVCenter);
    row->addWidget(m_status, 1, Qt::AlignVCenter);
    grid->addWidget(status);
}

void FooterView::setValues(const QString& machineAddress, const LocalMonitorSnapshot& snapshot)
{
    const QList<Cell> shown = cells(machineAddress, snapshot, m_text);
    for (qsizetype i = 0; i < shown.size() && i < m_labels.size(); ++i) {
        m_labels[i]->setText(shown[i].label);
        m_values[i]->setText(shown[i].value);
    }
    const QColor color = snapshot.isAvailable ? MonitorPalette::normal() : MonitorPalette::warning();
    m_status->setText(m_text.localized(snapshot.isAvailable ? QStringLiteral("ローカル実測") : QStringLiteral("取得待ち")));
    m_status->setColor(color);
    m_statusDot->setColor(color);
}

QList<FooterView::Cell> FooterView::shownCells() const
{
    QList<Cell> result;
    for (qsizetype i = 0; i < m_labels.size(); ++i)
        result << Cell{m_labels[i]->text(), m_values[i]->text()};
    return result;
}

QString FooterView::statusText() const { return m_status->text(); }

}  // namespace tarvel
