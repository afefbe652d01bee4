#pragma once

#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/texts/TarvelLocalization.h"
#include "app/dashboards/kit/EmbossedPanel.h"

#include <QList>
#include <QString>

namespace tarvel {

class DashboardLabel;
class StatusDot;

// Facts about the monitored machine at the bottom of the parent dashboard: host, operating
// system, connection target, last check, monitor version and whether figures are measured.
class FooterView : public EmbossedPanel {
    Q_OBJECT
public:
    struct Cell {
        QString label;
        QString value;
    };
    // The five labelled cells, in order, for a machine address and a snapshot.
    static QList<Cell> cells(const QString& machineAddress, const LocalMonitorSnapshot& snapshot,
                             const TarvelLocalization& text);
    static inline const QString monitorVersion = QStringLiteral("Local Metrics 0.1");

    explicit FooterView(TarvelLocalization text, QWidget* parent = nullptr);

    void setValues(const QString& machineAddress, const LocalMonitorSnapshot& snapshot);

    // What the cells show, label and value, then the status text.
    QList<Cell> shownCells() const;
    QString statusText() const;

private:
    TarvelLocalization m_text;
    QList<DashboardLabel*> m_labels;
    QList<DashboardLabel*> m_values;
    StatusDot* m_statusDot;
    DashboardLabel* m_status;
};

}  // namespace tarvel
