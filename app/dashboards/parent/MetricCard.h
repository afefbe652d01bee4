#pragma once

#include "app/core/texts/TarvelLocalization.h"
#include "app/dashboards/kit/EmbossedPanel.h"
#include "app/dashboards/parent/Metric.h"

namespace tarvel {

class DashboardLabel;
class RaisedActionIcon;
class Sparkline;

// One metric: its symbol, label, value and detail, and a chart of its last 60 seconds.
class MetricCard : public EmbossedPanel {
    Q_OBJECT
public:
    MetricCard(const Metric& metric, TarvelLocalization text, QWidget* parent = nullptr);

    void setMetric(const Metric& metric);
    const Metric& metric() const { return m_metric; }
    QString valueText() const;
    QString detailText() const;

private:
    Metric m_metric;
    RaisedActionIcon* m_icon;
    DashboardLabel* m_label;
    DashboardLabel* m_value;
    DashboardLabel* m_detail;
    Sparkline* m_chart;
};

}  // namespace tarvel
