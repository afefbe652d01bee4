#pragma once

#include "app/core/events/MonitorEvent.h"
#include "app/core/texts/TarvelLocalization.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace tarvel {

class DashboardLabel;
class EventLevelMark;

// One event of the parent dashboard's list: a level mark on a timeline, the time, a level
// badge, the title and up to two lines of detail on a tinted surface.
class EventRow : public QWidget {
    Q_OBJECT
public:
    // How a level is marked; the words read the same in every language.
    struct LevelPresentation {
        QString symbol;
        QString word;
        QColor color;
    };
    static LevelPresentation presentation(EventLevel level);

    // The event's texts as shown now: title and detail pass through the event-text
    // translators, since they were stored in the language active when they were raised.
    struct Texts {
        QString title;
        QString detail;
        QString accessibleName;
    };
    static Texts texts(const MonitorEvent& event, const TarvelLocalization& text);

    EventRow(const MonitorEvent& event, TarvelLocalization text, QWidget* parent = nullptr);

    void setEvent(const MonitorEvent& event);
    const MonitorEvent& event() const { return m_event; }

    QString titleText() const;
    QString detailText() const;

    // The surface of a row: warnings alone get an orange tint.
    static void paintSurface(QPainter& painter, const QRectF& rect, EventLevel level);
    // The row's shadow, painted by the list beneath the row (rows scroll, so the list's
    // viewport clips their shadows with them).
    static void paintShadow(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TarvelLocalization m_text;
    MonitorEvent m_event;
    EventLevelMark* m_mark;
    DashboardLabel* m_time;
    DashboardLabel* m_badge;
    DashboardLabel* m_title;
    DashboardLabel* m_detail;
};

}  // namespace tarvel
