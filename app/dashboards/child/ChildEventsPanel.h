#pragma once

#include "app/core/texts/TarvelLocalization.h"
#include "app/link/MonitorAPIRecords.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <vector>

class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace tarvel {

class DashboardLabel;
class StatusDot;
class SymbolView;

// One event of the parent: a level dot, the title and time, and the detail below.
class ChildEventRow : public QWidget {
    Q_OBJECT
public:
    ChildEventRow(const MonitorAPIEvent& event, const TarvelLocalization& text, QWidget* parent = nullptr);

    // Shows another event (or the same one in another language) in this row.
    void setEvent(const MonitorAPIEvent& event, const TarvelLocalization& text);
    const MonitorAPIEvent& event() const { return m_event; }
    QString titleText() const;
    QColor titleColour() const;
    QColor dotColour() const;
    QString detailText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MonitorAPIEvent m_event;
    StatusDot* m_dot;
    DashboardLabel* m_title;
    DashboardLabel* m_time;
    DashboardLabel* m_detail;
};

// The clickable heading of the events panel: icon, title, the limit note and a chevron.
class ChildEventsHeader : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChildEventsHeader(QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& limit);
    // `description`: what the heading says besides its name (its limit and state).
    void setExpanded(bool expanded, const QString& description);
    QString chevron() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    DashboardLabel* m_title;
    DashboardLabel* m_limit;
    SymbolView* m_chevron;
};

// The parent's events behind a heading that opens and closes the list. Rows are built only
// while the list is open; when the events or the language change, the rows already there
// show the new ones, and rows are added or removed only as the count changes.
class ChildEventsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int animationMilliseconds = 150;
    // The open list's greatest height where the panel does not fill a column.
    static constexpr int compactListHeight = 480;

    explicit ChildEventsPanel(TarvelLocalization text, QWidget* parent = nullptr);

    void setEvents(const std::vector<MonitorAPIEvent>& events);
    // Opens or closes the list; animated, the list grows or shrinks over 0.15 s.
    void setExpanded(bool expanded, bool animated);
    // Whether the panel fills the height it is given (the list then scrolls in the rest).
    void setFillsHeight(bool fills);
    void retranslate();

    ChildEventsHeader& header() const { return *m_header; }
    QList<ChildEventRow*> rows() const { return m_rows; }
    bool showsEmptyLine() const;
    bool showsList() const;
    const QVariantAnimation& animation() const { return *m_animation; }

signals:
    void toggleRequested();

private:
    void syncRows();
    QList<QWidget*> rowWidgets() const;
    QString stateDescription() const;
    void applyReveal(double reveal);
    int listHeight() const;

    TarvelLocalization m_text;
    std::vector<MonitorAPIEvent> m_events;
    std::vector<MonitorAPIEvent> m_rowsEvents;
    TarvelLanguage m_rowsLanguage;
    bool m_rowsBuilt = false;
    bool m_expanded = false;
    bool m_fillsHeight = false;
    double m_reveal = 0;
    ChildEventsHeader* m_header;
    QWidget* m_body;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_rowsLayout;
    DashboardLabel* m_empty;
    QList<ChildEventRow*> m_rows;
    QVariantAnimation* m_animation;
};

}  // namespace tarvel
