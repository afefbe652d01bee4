#pragma once

#include <QColor>
#include <QString>

#include <vector>

namespace tarvel {

// One metric card of the parent dashboard: a figure with its detail line and recent history.
struct Metric {
    QString label;
    QString value;
    QString detail;
    QString icon;  // symbol name
    QColor tint;
    std::vector<double> values;  // oldest first, as the snapshot carries it
    QString trend;               // the history in words, for those who cannot see the chart
    QString spoken = {};         // label and figures as read aloud ("CPU 29%, Cores: 8")

    friend bool operator==(const Metric&, const Metric&) = default;
};

}  // namespace tarvel
