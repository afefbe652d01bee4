/*
 * Lists monitor events under a heading in a scrolling column. Each call of setEvents() takes the
 * full list and matches it to the existing rows by event id, then rebuilds the layout in the new
 * order. The row widgets outlive that rebuild, because only the layout's items are thrown away.
 */
#include "app/dashboards/EventsPanel.h"

#include "app/dashboards/DashboardLabel.h"
#include "app/dashboards/EventRow.h"
#include "app/dashboards/MonitorPalette.h"
#include "app/dashboards/MonitorText.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tarvel {

EventsPanel::EventsPanel(const std::vector<MonitorEvent>& events, TarvelLocalization text, QWidget* parent)
    : EmbossedPanel(16, 20, false, new QWidget, parent),
      m_text(text),
      m_heading(new DashboardLabel(text.localized(QStringLiteral("イベント")), MonitorText::font(15, QFont::DemiBold),
                                   MonitorPalette::primaryText())),
      m_scroll(new QScrollArea),
      m_list(new QWidget)
{
    auto* column = new QVBoxLayout(content());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(m_heading);
    column->addWidget(m_scroll, 1);

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hiding the bars leaves wheel scrolling working.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes the list follow the viewport's width; the trailing stretch in the rows' layout takes
    // up any spare height.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QString());
    m_list->setAutoFillBackground(false);
    m_list->setAttribute(Qt::WA_TranslucentBackground);
    m_rowsLayout = new QVBoxLayout(m_list);
    m_rowsLayout->setContentsMargins(0, 2, 0, 2);
    m_rowsLayout->setSpacing(8);
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    m_scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    setEvents(events);
}

void EventsPanel::setEvents(const std::vector<MonitorEvent>& events)
{
    // Rows are reused by event id; an id that appears twice gets a row per occurrence.
    QMultiHash<QUuid, EventRow*> available;
    for (EventRow* row : std::as_const(m_rows))
        available.insert(row->event().id, row);
    QList<EventRow*> ordered;
    ordered.reserve(qsizetype(events.size()));
    for (const MonitorEvent& event : events) {
        // Each match is taken out of the hash, so one row can't serve two events. With old rows a,
        // b, c and new events c, a, d, rows c and a are reused, d is created and b is left over
        // for deletion.
        const auto found = available.find(event.id);
        EventRow* row = nullptr;
        if (found != available.end()) {
            row = *found;
            available.erase(found);
            row->setEvent(event);
        } else {
            row = new EventRow(event, m_text, m_list);
        }
        ordered << row;
    }
    for (EventRow* gone : std::as_const(available))
        delete gone;
    m_rows = ordered;

    // takeAt() hands over the layout item, not the row widget, so deleting it leaves the row
    // alive. The old stretch goes the same way and has to be added again at the end.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0))
        delete item;
    for (EventRow* row : std::as_const(m_rows)) {
        m_rowsLayout->addWidget(row);
        // Qt doesn't immediately show a child added to a parent that is already visible.
        row->show();
    }
    m_rowsLayout->addStretch(1);
}

QList<EventRow*> EventsPanel::rows() const
{
    return m_rows;
}

void EventsPanel::retranslate()
{
    m_heading->setText(m_text.localized(QStringLiteral("イベント")));
    // Setting a row's own event again makes it go through its update path with unchanged data.
    for (EventRow* row : std::as_const(m_rows))
        row->setEvent(row->event());
}

}  // namespace tarvel
