/*
 * Keeps one card per metric in an adaptive grid, reusing cards by position. Extra cards are
 * deleted from the end and missing ones appended.
 */
#include "app/dashboards/MetricsGrid.h"

#include "app/dashboards/AdaptiveGridLayout.h"
#include "app/dashboards/MetricCard.h"

namespace tarvel {

MetricsGrid::MetricsGrid(const QList<Metric>& metrics, TarvelLocalization text, QWidget* parent)
    : QWidget(parent), m_text(text)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Constructing the layout with this widget installs it as layout(), which setMetrics() relies
    // on when it adds cards.
    new AdaptiveGridLayout(320, 14, 14, this);
    setMetrics(metrics);
}

void MetricsGrid::setMetrics(const QList<Metric>& metrics)
{
    while (m_cards.size() > metrics.size())
        delete m_cards.takeLast();
    for (qsizetype i = 0; i < metrics.size(); ++i) {
        if (i < m_cards.size()) {
            m_cards[i]->setMetric(metrics[i]);
        } else {
            m_cards << new MetricCard(metrics[i], m_text, this);
            layout()->addWidget(m_cards.last());
        }
    }
}

}  // namespace tarvel
