/*
 * Shows a label and a drop-down of machines on an embossed surface, and reports the user's choice
 * by machine id. The constructor leaves the texts and entries empty, so setValues() has to run
 * before the picker shows anything useful. It can be called again with each refresh.
 */
#include "app/dashboards/MachinePicker.h"

#include "app/dashboards/MonitorPalette.h"
#include "app/dashboards/MonitorText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace tarvel {

MachinePicker::MachinePicker(TarvelLocalization text, QWidget* parent)
    : EmbossedSurfaceWidget(16, MonitorPalette::controlFill(), parent), m_text(text)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 4, 14, 4);
    layout->setSpacing(12);
    m_label = MonitorText::label(QString(), 13, QFont::Medium, MonitorPalette::primaryText(), this);
    layout->addWidget(m_label);
    m_menu = new QComboBox(this);
    m_menu->setFrame(false);
    m_menu->setFont(MonitorText::font(13, QFont::Medium));
    m_menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(m_menu);
    layout->addStretch();
    setMinimumHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // activated fires for a choice made by the user, not for setCurrentIndex(), so a refresh can't
    // echo back as a selection.
    connect(m_menu, &QComboBox::activated, this, [this](int index) {
        emit machineSelected(m_menu->itemData(index).toString());
    });
}

void MachinePicker::setValues(const std::vector<Machine>& machines, const QString& selectedMachineID)
{
    m_label->setText(m_text.localized(QStringLiteral("監視対象")));
    setAccessibleName(m_text.localized(QStringLiteral("監視対象マシン")));
    m_menu->setAccessibleName(accessibleName());
    // Rebuilding the entries and moving the index would otherwise emit currentIndexChanged.
    const QSignalBlocker blocker(m_menu);
    // The entries are rebuilt only when the count, the order, a name or an id differs. An
    // unchanged list is left in place.
    bool same = m_menu->count() == int(machines.size());
    for (int i = 0; same && i < m_menu->count(); ++i)
        same = m_menu->itemText(i) == machines[size_t(i)].name && m_menu->itemData(i).toString() == machines[size_t(i)].id;
    if (!same) {
        m_menu->clear();
        for (const Machine& machine : machines)
            m_menu->addItem(machine.name, machine.id);
    }
    // findData() returns -1 for an id that isn't in the list, which leaves the menu with nothing
    // selected.
    m_menu->setCurrentIndex(m_menu->findData(selectedMachineID));
}

}  // namespace tarvel
