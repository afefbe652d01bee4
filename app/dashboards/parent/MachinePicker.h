#pragma once

#include "app/core/texts/TarvelLocalization.h"
#include "app/dashboards/kit/EmbossedSurfaceWidget.h"
#include "app/dashboards/parent/Machine.h"

#include <vector>

class QComboBox;
class QLabel;

namespace tarvel {

// The narrow windows' stand-in for the sidebar: a menu of the machines by name.
class MachinePicker : public EmbossedSurfaceWidget {
    Q_OBJECT
public:
    explicit MachinePicker(TarvelLocalization text, QWidget* parent = nullptr);

    void setValues(const std::vector<Machine>& machines, const QString& selectedMachineID);
    QComboBox& menu() const { return *m_menu; }

signals:
    void machineSelected(const QString& id);

private:
    TarvelLocalization m_text;
    QLabel* m_label;
    QComboBox* m_menu;
};

}  // namespace tarvel
