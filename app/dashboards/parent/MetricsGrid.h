#pragma once

#include "app/core/texts/TarvelLocalization.h"
#include "app/dashboards/parent/Metric.h"

#include <QList>
#include <QWidget>

#include <vector>

namespace tarvel {

class MetricCard;

// The metric cards in as many columns of at least 320 as fit.
class MetricsGrid : public QWidget {
    Q_OBJECT
public:
    MetricsGrid(const std::vector<Metric>& metrics, TarvelLocalization text, QWidget* parent = nullptr);

    // Cards are kept while the number of metrics stays the same.
    void setMetrics(const std::vector<Metric>& metrics);
    QList<MetricCard*> cards() const { return m_cards; }

private:
    TarvelLocalization m_text;
    QList<MetricCard*> m_cards;
};

}  // namespace tarvel
