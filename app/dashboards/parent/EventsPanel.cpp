#include "app/dashboards/parent/EventsPanel.h"

#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/DashboardLabel.h"
#include "app/dashboards/parent/EventRow.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/MonitorText.h"

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvel {

namespace {

// The timeline's rows, with each row's shadow beneath it.
class EventList : public QWidget {
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        for (const EventRow* row : findChildren<EventRow*>(Qt::FindDirectChildrenOnly)) {
            if (row->isVisible() && event->rect().intersects(row->geometry().adjusted(-12, -12, 12, 16)))
                EventRow::paintShadow(painter, QRectF(row->geometry()));
        }
    }
};

}  // namespace

EventsPanel::EventsPanel(const std::vector<MonitorEvent>& events, TarvelLocalization text, QWidget* parent)
    : EmbossedPanel(16, 20, false, new QWidget, parent),
      m_text(text),
      m_heading(new DashboardLabel(text.localized(QStringLiteral("イベント")), MonitorText::font(15, QFont::DemiBold),
                                   MonitorPalette::primaryText())),
      m_scroll(new QScrollArea),
      m_list(new EventList)
{
    auto* column = new QVBoxLayout(content());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(m_heading);
    column->addWidget(m_scroll, 1);

    m_scroll->setFrameShape(QFrame::NoFrame);
    // Its rows take the focus and scroll it; the list itself has nothing to be read by.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list is sized here, to the height its wrapped texts need at the viewport's width.
    m_scroll->setWidgetResizable(false);
    QPalette clear = m_scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    m_scroll->setPalette(clear);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(this);
    m_list->setAutoFillBackground(false);
    m_list->installEventFilter(this);
    DashboardAccessibility::setList(*m_list);
    m_list->setAccessibleName(m_heading->text());
    m_rowsLayout = new QVBoxLayout(m_list);
    m_rowsLayout->setContentsMargins(0, 2, 0, 2);
    m_rowsLayout->setSpacing(8);
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    m_scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    // The scrolling list takes whatever height the arrangement gives the panel.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    if (auto* box = qobject_cast<QBoxLayout*>(layout())) {
        box->setAlignment(content(), Qt::Alignment());
        box->setStretchFactor(content(), 1);
    }
    setEvents(events);
}

namespace {

// Whether two lists would show the same rows: the dashboard re-reads the list on every
// change of anything it shows, and most of those leave the events alone.
bool sameRows(const QList<EventRow*>& rows, const std::vector<MonitorEvent>& events)
{
    if (rows.size() != qsizetype(events.size()))
        return false;
    for (size_t i = 0; i < events.size(); ++i) {
        const MonitorEvent& shown = rows[qsizetype(i)]->event();
        const MonitorEvent& next = events[i];
        if (shown.id != next.id || shown.time != next.time || shown.level != next.level || shown.title != next.title
            || shown.detail != next.detail)
            return false;
    }
    return true;
}

}  // namespace

void EventsPanel::setEvents(const std::vector<MonitorEvent>& events)
{
    if (sameRows(m_rows, events))
        return;
    // Rows are reused by event id; an id that appears twice gets a row per occurrence.
    QMultiHash<QUuid, EventRow*> available;
    for (EventRow* row : std::as_const(m_rows))
        available.insert(row->event().id, row);
    QList<EventRow*> ordered;
    ordered.reserve(qsizetype(events.size()));
    for (const MonitorEvent& event : events) {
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
    // A reader on an event that goes moves to its neighbour, before Qt would move the focus
    // out of the list.
    QList<QWidget*> shown;
    for (EventRow* row : std::as_const(m_rows))
        shown << row;
    const QList<QWidget*> going(available.cbegin(), available.cend());
    const qsizetype focusedAt = shown.indexOf(QApplication::focusWidget());
    const bool focusStays = DashboardAccessibility::moveFocusFromGoing(shown, going);
    for (EventRow* gone : std::as_const(available))
        delete gone;
    m_rows = ordered;

    while (QLayoutItem* item = m_rowsLayout->takeAt(0))
        delete item;
    for (EventRow* row : std::as_const(m_rows)) {
        m_rowsLayout->addWidget(row);
        row->show();
    }
    m_rowsLayout->addStretch(1);
    // Every event the focus was on has gone: it stays in the list, where it was.
    if (!focusStays && !m_rows.isEmpty())
        m_rows[std::min(focusedAt, m_rows.size() - 1)]->setFocus(Qt::OtherFocusReason);
    fitList();
}

void EventsPanel::fitList()
{
    const int width = m_scroll->viewport()->width();
    const int height = std::max(m_list->heightForWidth(width), m_scroll->viewport()->height());
    if (m_list->size() != QSize(width, height))
        m_list->resize(width, height);
}

bool EventsPanel::eventFilter(QObject* watched, QEvent* event)
{
    const bool viewportResized = watched == m_scroll->viewport() && event->type() == QEvent::Resize;
    const bool listChanged = watched == m_list && event->type() == QEvent::LayoutRequest;
    if (viewportResized || listChanged)
        fitList();
    return EmbossedPanel::eventFilter(watched, event);
}

QList<EventRow*> EventsPanel::rows() const
{
    return m_rows;
}

void EventsPanel::retranslate()
{
    m_heading->setText(m_text.localized(QStringLiteral("イベント")));
    m_list->setAccessibleName(m_heading->text());
    for (EventRow* row : std::as_const(m_rows))
        row->setEvent(row->event());
}

}  // namespace tarvel
