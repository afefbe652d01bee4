#pragma once

#include "app/core/events/MonitorEvent.h"
#include "app/core/texts/TarvelLocalization.h"
#include "app/dashboards/kit/EmbossedPanel.h"

#include <QList>

#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace tarvel {

class DashboardLabel;
class EventRow;

// The parent dashboard's event list: a heading over a scrolling timeline of every event,
// newest first. Rows are kept by event id, so a new list only builds the rows of new events.
class EventsPanel : public EmbossedPanel {
    Q_OBJECT
public:
    EventsPanel(const std::vector<MonitorEvent>& events, TarvelLocalization text, QWidget* parent = nullptr);

    void setEvents(const std::vector<MonitorEvent>& events);
    // The rows in the order shown.
    QList<EventRow*> rows() const;
    // Looks every text up again, after a change of the display language.
    void retranslate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitList();

    TarvelLocalization m_text;
    DashboardLabel* m_heading;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_rowsLayout;
    QList<EventRow*> m_rows;  // in the order shown
};

}  // namespace tarvel
