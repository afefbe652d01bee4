#pragma once

#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/texts/TarvelLocalization.h"
#include "app/dashboards/kit/EmbossedPanel.h"
#include "app/dashboards/parent/Machine.h"

#include <vector>

class QLabel;
class QVBoxLayout;

namespace tarvel {

class MachineRow;
class StatusSummary;

// The left column of the parent dashboard: the machine list, the running / warning /
// critical summary and a note on the 12-hour window of warnings and events.
class MachineSidebar : public EmbossedPanel {
    Q_OBJECT
public:
    explicit MachineSidebar(TarvelLocalization text, QWidget* parent = nullptr);

    void setValues(const std::vector<Machine>& machines, const QString& selectedMachineID,
                   const LocalMonitorSnapshot& snapshot, LocalMonitorHealth periodHealth, bool reduceMotion);

    const std::vector<MachineRow*>& rows() const { return m_rows; }
    const StatusSummary& summary() const { return *m_summary; }

signals:
    // A row was clicked; the dashboard decides the selection.
    void machineSelected(const QString& id);

private:
    TarvelLocalization m_text;
    QLabel* m_title;
    QVBoxLayout* m_rowLayout;
    std::vector<MachineRow*> m_rows;
    StatusSummary* m_summary;
    QLabel* m_note;
};

}  // namespace tarvel
