/*
 * Keeps one row per machine under a title, with a status summary and a note below. setValues is
 * the one entry for data: it matches the number of rows to the machines, then refills every row by
 * position, so a row is not tied to one machine. Clicks leave as machineSelected with an id, and
 * the highlight changes when setValues comes back with the selection.
 */
#include "app/dashboards/parent/MachineSidebar.h"

#include "app/dashboards/parent/MachineRow.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/MonitorText.h"
#include "app/dashboards/parent/StatusSummary.h"

#include <QBoxLayout>
#include <QLabel>

namespace tarvel {

MachineSidebar::MachineSidebar(TarvelLocalization text, QWidget* parent)
    : EmbossedPanel(16, 20, new QWidget, parent), m_text(text)
{
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    m_title = MonitorText::label(QString(), 15, QFont::DemiBold, MonitorPalette::primaryText());
    layout->addWidget(m_title);
    m_rowLayout = new QVBoxLayout;
    m_rowLayout->setSpacing(10);
    layout->addLayout(m_rowLayout);
    // At least 18 between the list and the summary; the layout's own spacing supplies 16.
    layout->addSpacing(2);
    m_summary = new StatusSummary(text);
    layout->addWidget(m_summary);
    m_note = MonitorText::label(QString(), 10, QFont::Medium, MonitorPalette::secondaryText());
    m_note->setWordWrap(true);
    m_note->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(m_note);
}

void MachineSidebar::setValues(const std::vector<Machine>& machines, const QString& selectedMachineID,
                               const LocalMonitorSnapshot& snapshot, LocalMonitorHealth periodHealth,
                               bool reduceMotion)
{
    m_title->setText(m_text.localized(QStringLiteral("マシン一覧")));
    while (m_rows.size() > machines.size()) {
        // Deleting a row also takes it out of the layout and ends its click connection.
        delete m_rows.back();
        m_rows.pop_back();
    }
    // Rows from this index on are new. Going from two machines to three, kept is 2: rows 0 and 1
    // may ease, row 2 takes its state at once.
    const size_t kept = m_rows.size();
    while (m_rows.size() < machines.size()) {
        auto* row = new MachineRow(m_text);
        // Reads the id at the time of the click, since setValues may have given the row another
        // machine by then.
        connect(row, &QAbstractButton::clicked, this, [this, row] { emit machineSelected(row->machine().id); });
        m_rowLayout->addWidget(row);
        m_rows.push_back(row);
    }
    for (size_t i = 0; i < machines.size(); ++i) {
        m_rows[i]->setMachine(machines[i]);
        // A new row starts in its state; only changes of a shown row are eased.
        m_rows[i]->setSelected(machines[i].id == selectedMachineID, !reduceMotion && i < kept);
    }
    m_summary->setValues(snapshot, periodHealth);
    m_note->setText(m_text.localized(
        QStringLiteral("警告・異常の表示とイベント履歴は、直近12時間分です。12時間ごとに切り替わります。")));
}

}  // namespace tarvel
