#pragma once

#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/TarvelLocalization.h"

#include <QColor>
#include <QList>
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

    friend bool operator==(const Metric&, const Metric&) = default;

    // CPU, memory, storage and network of a snapshot, in that order. Unavailable figures
    // read "—"; the details are built whatever the availability.
    static QList<Metric> metrics(const LocalMonitorSnapshot& snapshot, const TarvelLocalization& text);
};

}  // namespace tarvel
