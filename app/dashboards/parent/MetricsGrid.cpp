/*
 * Keeps the cards in step with a list of metrics by position: surplus cards go from the end,
 * existing ones are refilled and missing ones appended.
 */
#include "app/dashboards/parent/MetricsGrid.h"

#include "app/dashboards/kit/AdaptiveGridLayout.h"
#include "app/dashboards/parent/MetricCard.h"

namespace tarvel {

MetricsGrid::MetricsGrid(const std::vector<Metric>& metrics, TarvelLocalization text, QWidget* parent)
    : QWidget(parent), m_text(text)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Must be installed before setMetrics, which adds new cards through layout().
    new AdaptiveGridLayout(320, 14, 14, this);
    setMetrics(metrics);
}

void MetricsGrid::setMetrics(const std::vector<Metric>& metrics)
{
    const auto count = qsizetype(metrics.size());
    // Deleting a card also removes it from the layout.
    while (m_cards.size() > count)
        delete m_cards.takeLast();
    for (qsizetype i = 0; i < count; ++i) {
        const Metric& metric = metrics[size_t(i)];
        if (i < m_cards.size()) {
            m_cards[i]->setMetric(metric);
        } else {
            m_cards << new MetricCard(metric, m_text, this);
            layout()->addWidget(m_cards.last());
        }
    }
}

}  // namespace tarvel
