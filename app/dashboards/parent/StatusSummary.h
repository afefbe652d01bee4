#pragma once

#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/texts/TarvelLocalization.h"
#include "app/dashboards/kit/EmbossedSurfaceWidget.h"

class QLabel;

namespace tarvel {

class SymbolView;

// One figure of the status summary: a symbol and a number in the state colour over a label.
class SummaryValue : public QWidget {
    Q_OBJECT
public:
    SummaryValue(const QString& icon, const QColor& colour, QWidget* parent = nullptr);
    void setValues(const QString& value, const QString& label);
    QString value() const;
    QString label() const;

private:
    QLabel* m_value;
    QLabel* m_label;
};

// How many of the listed machines run, warn and are critical: running follows the snapshot's
// availability, warning and critical the health of the current 12-hour period.
class StatusSummary : public EmbossedSurfaceWidget {
    Q_OBJECT
public:
    struct Counts {
        int running = 0;
        int warning = 0;
        int critical = 0;
    };
    static Counts counts(const LocalMonitorSnapshot& snapshot, LocalMonitorHealth periodHealth);

    explicit StatusSummary(TarvelLocalization text, QWidget* parent = nullptr);
    void setValues(const LocalMonitorSnapshot& snapshot, LocalMonitorHealth periodHealth);
    const SummaryValue& cell(int index) const { return *m_cells[index]; }

private:
    TarvelLocalization m_text;
    SummaryValue* m_cells[3];
};

}  // namespace tarvel
