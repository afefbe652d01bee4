/*
 * Builds the metric tiles once and from then on only rewrites their contents. setMetrics pairs
 * records with tiles by position, and each tile compares the new record with the one it holds
 * before touching its icon, labels and spoken name, so a poll with unchanged figures costs only
 * comparisons.
 */
#include "app/dashboards/child/ChildMetricsGrid.h"

#include "app/dashboards/child/ChildDashboardText.h"
#include "app/dashboards/kit/AdaptiveGridLayout.h"
#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/EmbossedPanel.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/RaisedActionIcon.h"

#include <QBoxLayout>
#include <QGridLayout>

namespace tarvel {

ChildMetricTile::ChildMetricTile(QWidget* parent)
    : QWidget(parent),
      m_icon(new RaisedActionIcon(QString())),
      m_title(childLabel(12, QFont::DemiBold, MonitorPalette::primaryText())),
      m_value(childLabel(22, QFont::DemiBold, MonitorPalette::brightAccent(), MonitorText::Design::Rounded)),
      m_detail(childLabel(9, QFont::Normal, MonitorPalette::secondaryText(), MonitorText::Design::Monospaced))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* frame = new QWidget;
    // A fixed frame keeps the text column in line from tile to tile: it starts at 43 + 12 = 55
    // whatever the width of the icon centred here.
    frame->setFixedSize(43, 43);
    DashboardAccessibility::setDecorative(*frame);
    auto* frameLayout = new QGridLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(m_icon, 0, 0, Qt::AlignCenter);
    layout->addWidget(frame);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(5);
    lines->addWidget(m_title);
    m_value->setMinimumScaleFactor(0.72);
    lines->addWidget(m_value);
    lines->addWidget(m_detail);
    layout->addLayout(lines, 1);
    DashboardAccessibility::setReadingStop(*this);
}

void ChildMetricTile::setMetric(const ChildMetric& metric)
{
    // The comparison covers every field, so a change in the spoken text or tint alone still gets
    // through.
    if (metric == m_metric)
        return;
    m_metric = metric;
    m_icon->setIcon(metric.icon);
    m_title->setText(metric.title);
    // The figures with their title: a reader that speaks the focused tile says them.
    setAccessibleName(metric.spoken.isEmpty() ? metric.title : metric.spoken);
    m_value->setText(metric.value);
    m_value->setColor(metric.tint);
    m_detail->setText(metric.detail);
}

ChildMetricsGrid::ChildMetricsGrid(QWidget* parent) : QWidget(parent)
{
    auto* grid = new AdaptiveGridLayout(180, 14, 14, this);
    grid->setContentsMargins(0, 0, 0, 0);
    // A byte pair such as "3.99 GB / 23.54 GB" needs a little more than 180 in the fonts
    // Linux has: four tiles in a row would cut it where three hold it whole.
    grid->setColumnsHoldItems(true);
    // m_tiles keeps creation order, which is the order setMetrics fills.
    for (int i = 0; i < 4; ++i) {
        auto* tile = new ChildMetricTile;
        auto* panel = new EmbossedPanel(15, 18, tile);
        panel->setMinimumHeight(92);
        grid->addWidget(panel);
        m_tiles.append(tile);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ChildMetricsGrid::setMetrics(const std::vector<ChildMetric>& metrics)
{
    // Stops at the shorter of the two lists: with three records the fourth tile keeps what it
    // showed before, and a fifth record would be dropped.
    for (qsizetype i = 0; i < m_tiles.size() && i < qsizetype(metrics.size()); ++i)
        m_tiles[i]->setMetric(metrics[size_t(i)]);
}

}  // namespace tarvel
