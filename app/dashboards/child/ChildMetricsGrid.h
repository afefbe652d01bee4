#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <vector>

namespace tarvel {

class DashboardLabel;
class RaisedActionIcon;

// One tile of the child's metric grid.
struct ChildMetric {
    QString icon;  // symbol name
    QString title;
    QString value;
    QColor tint;
    QString detail;
    QString spoken = {};  // title and figures as read aloud ("CPU 29%, 8 cores")

    bool operator==(const ChildMetric&) const = default;
};

// The content of one metric tile: a raised icon beside title, value and detail.
class ChildMetricTile : public QWidget {
    Q_OBJECT
public:
    explicit ChildMetricTile(QWidget* parent = nullptr);

    void setMetric(const ChildMetric& metric);
    const ChildMetric& metric() const { return m_metric; }

private:
    ChildMetric m_metric;
    RaisedActionIcon* m_icon;
    DashboardLabel* m_title;
    DashboardLabel* m_value;
    DashboardLabel* m_detail;
};

// The parent's four metric tiles in as many columns of at least 180 (and of what a tile
// needs to show whole) as fit.
class ChildMetricsGrid : public QWidget {
    Q_OBJECT
public:
    explicit ChildMetricsGrid(QWidget* parent = nullptr);

    void setMetrics(const std::vector<ChildMetric>& metrics);
    const QList<ChildMetricTile*>& tiles() const { return m_tiles; }

private:
    QList<ChildMetricTile*> m_tiles;
};

}  // namespace tarvel
