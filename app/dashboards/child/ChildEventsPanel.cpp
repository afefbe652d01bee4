/*
 * Shows monitor events as a list of rows under a heading that folds it away. New events are only
 * stored while the list is folded; syncRows() turns them into rows when it is open or opens. Rows
 * are matched to events by id and reused where possible, with the keyboard focus looked after on
 * the way. A click on the heading only emits a request, and setExpanded() changes the state. How
 * much of the body shows is one fraction, m_reveal, which applyReveal() turns into visibility and
 * a height limit.
 */
#include "app/dashboards/child/ChildEventsPanel.h"

#include "app/dashboards/child/ChildDashboardText.h"
#include "app/dashboards/child/ChildMonitorView.h"
#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/DashboardPages.h"
#include "app/dashboards/kit/EmbossedIconButtonStyle.h"
#include "app/dashboards/kit/EmbossedSurface.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/RaisedActionIcon.h"
#include "app/dashboards/kit/StatusDot.h"
#include "app/dashboards/kit/SymbolView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMultiHash>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>

#include <algorithm>

namespace tarvel {
namespace {

constexpr double rowRadius = 14;

// Clicks on the heading's parts belong to the heading.
void passClicksThrough(QWidget* widget) { widget->setAttribute(Qt::WA_TransparentForMouseEvents); }

}  // namespace

ChildEventRow::ChildEventRow(const MonitorAPIEvent& event, const TarvelLocalization& text, QWidget* parent)
    : QWidget(parent),
      m_dot(new StatusDot(6, ChildMonitorView::levelColor(event.level))),
      m_title(childLabel(11, QFont::DemiBold, ChildMonitorView::eventTitleColor(event.level))),
      m_time(childLabel(9, QFont::Normal, MonitorPalette::secondaryText(), MonitorText::Design::Monospaced)),
      m_detail(childLabel(10, QFont::Medium, MonitorPalette::secondaryText()))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(m_dot, 0, Qt::AlignVCenter);
    // A long title wraps in the narrow column rather than losing its end.
    m_title->setMaximumLines(0);
    top->addWidget(m_title, 1);
    // Kept at its own width, so the title gets the rest of the line and wraps instead of squeezing
    // the time.
    m_time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    top->addWidget(m_time);
    layout->addLayout(top);
    m_detail->setMaximumLines(0);
    layout->addWidget(m_detail);
    DashboardAccessibility::setCombined(*this);
    DashboardAccessibility::setReadingStop(*this);
    // Preferred, not Fixed: a fixed row is held to its one-line size hint and cuts the
    // wrapped detail; the list's closing stretch takes any spare height.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setEvent(event, text);
}

// Writes everything that depends on the event or the language, because syncRows() also calls this
// on a row that showed a different event until now. A field left out here would keep the old
// event's value.
void ChildEventRow::setEvent(const MonitorAPIEvent& event, const TarvelLocalization& text)
{
    // The stored id is what the next syncRows() uses to find this event's row again.
    m_event = event;
    m_dot->setColor(ChildMonitorView::levelColor(event.level));
    m_title->setColor(ChildMonitorView::eventTitleColor(event.level));
    // Title and detail are set before the accessible name below, which is put together from the
    // labels' texts.
    m_title->setText(text.localizedEventTitle(event.title));
    m_time->setText(event.time);
    m_detail->setText(text.localizedEventDetail(event.detail));
    // Read as one, its level with it: the dot's colour is all that shows the level.
    setAccessibleName(text.localizedFormat(QStringLiteral("%@、%@、%@、%@"),
                                           {event.time, ChildMonitorView::levelWord(event.level), m_title->text(),
                                            m_detail->text()}));
}

QString ChildEventRow::titleText() const { return m_title->text(); }
QColor ChildEventRow::titleColour() const { return m_title->color(); }
QColor ChildEventRow::dotColour() const { return m_dot->color(); }
QString ChildEventRow::detailText() const { return m_detail->text(); }

void ChildEventRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    EmbossedSurface(rowRadius, MonitorPalette::subtleFill()).paint(painter, QRectF(rect()));
}

ChildEventsHeader::ChildEventsHeader(QWidget* parent)
    : QAbstractButton(parent),
      m_title(childLabel(14, QFont::DemiBold, MonitorPalette::primaryText())),
      m_limit(childLabel(9, QFont::Medium, MonitorPalette::secondaryText())),
      m_chevron(new SymbolView(QStringLiteral("chevron.down"), 11, QFont::DemiBold, MonitorPalette::secondaryText()))
{
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* lead = new QHBoxLayout;
    lead->setSpacing(9);
    auto* icon = new RaisedActionIcon(QStringLiteral("list.bullet.rectangle"));
    lead->addWidget(icon);
    m_limit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    lead->addWidget(m_title);
    layout->addLayout(lead);
    layout->addStretch(1);
    layout->addWidget(m_limit);
    layout->addWidget(m_chevron);
    for (QWidget* part : std::initializer_list<QWidget*>{icon, m_title, m_limit, m_chevron})
        passClicksThrough(part);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Only the title becomes the name; the limit is spoken as part of the description that
// setExpanded() is given.
void ChildEventsHeader::setTexts(const QString& title, const QString& limit)
{
    m_title->setText(title);
    m_limit->setText(limit);
    setAccessibleName(title);
}

void ChildEventsHeader::setExpanded(bool expanded, const QString& description)
{
    m_chevron->setName(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
    setAccessibleDescription(description);
}

QString ChildEventsHeader::chevron() const { return m_chevron->name(); }

QSize ChildEventsHeader::sizeHint() const { return layout()->sizeHint(); }

ChildEventsPanel::ChildEventsPanel(TarvelLocalization text, QWidget* parent)
    : QWidget(parent),
      m_text(text),
      m_rowsLanguage(text.language()),
      m_header(new ChildEventsHeader),
      m_body(new QWidget),
      m_scroll(nullptr),
      m_list(new QWidget),
      m_rowsLayout(new QVBoxLayout(m_list)),
      m_empty(childLabel(11, QFont::Medium, MonitorPalette::secondaryText())),
      m_animation(new QVariantAnimation(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(m_header);
    layout->addWidget(m_body, 1);
    // Takes the height the body leaves while it is hidden or held low by its height limit, so the
    // heading stays at the top.
    layout->addStretch(0);
    // The click is passed on without touching m_expanded; the panel changes only when
    // setExpanded() is called.
    connect(m_header, &QAbstractButton::clicked, this, &ChildEventsPanel::toggleRequested);

    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(10);
    // This stretch stays last: syncRows() inserts rows at positions 0 to n - 1, in front of it.
    m_rowsLayout->addStretch();
    DashboardAccessibility::setList(*m_list);
    m_scroll = transparentScrollArea(m_list, false);
    bodyLayout->addWidget(m_scroll, 1);
    bodyLayout->addWidget(m_empty, 0, Qt::AlignTop);
    m_body->hide();

    m_animation->setDuration(animationMilliseconds);
    m_animation->setEasingCurve(monitorEaseOut());
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applyReveal(value.toDouble()); });
    // Needs m_scroll, so it comes after the scroll area is made.
    setFillsHeight(false);
    retranslate();
}

void ChildEventsPanel::retranslate()
{
    m_header->setTexts(windowText(m_text, QStringLiteral("イベント")), m_text.localized(QStringLiteral("最大100件")));
    // Reads the name back from the heading, so setTexts() has to come first.
    m_list->setAccessibleName(m_header->accessibleName());
    m_header->setExpanded(m_expanded, stateDescription());
    m_empty->setText(windowText(m_text, QStringLiteral("イベントはありません")));
    // A folded list keeps rows in the old language for now. The language check in syncRows()
    // catches them when the list is next opened.
    if (m_expanded)
        syncRows();
}

void ChildEventsPanel::setEvents(const std::vector<MonitorAPIEvent>& events)
{
    if (events == m_events)
        return;
    m_events = events;
    // While folded, no row is built or changed, however often events arrive; setExpanded() catches
    // up.
    if (m_expanded)
        syncRows();
}

void ChildEventsPanel::syncRows()
{
    const TarvelLanguage language = m_text.language();
    // Set before the early return below, so exactly one of the list and the empty line is chosen
    // even when the rows are already current.
    m_scroll->setVisible(!m_events.empty());
    m_empty->setVisible(m_events.empty());
    if (m_rowsBuilt && m_events == m_rowsEvents && language == m_rowsLanguage)
        return;
    m_rowsBuilt = true;
    m_rowsEvents = m_events;
    m_rowsLanguage = language;
    // Each event keeps its row, so that the row a reader is on still shows the event it
    // showed. A new event at the top, the oldest gone, is most often the only change: the
    // gone event's row shows the new one, since building a row (its widgets, its first layout
    // and paint) costs far more than new texts in one.
    QMultiHash<QUuid, ChildEventRow*> kept;
    // A multi-hash, because ids may repeat: two events with one id each claim a row of their own.
    for (ChildEventRow* row : std::as_const(m_rows))
        kept.insert(row->event().id, row);
    // Marks which events already have a row, taking each claimed row out of `kept`. With rows A,
    // B, C and new events D, A, B, only D is unmarked and C's row is left over.
    std::vector<bool> hasRow(m_events.size());
    for (size_t i = 0; i < m_events.size(); ++i) {
        const auto found = kept.find(m_events[i].id);
        hasRow[i] = found != kept.end();
        if (hasRow[i])
            kept.erase(found);
    }
    // Whatever is left in `kept` now shows no event of the new list.
    QList<QWidget*> going;
    for (ChildEventRow* row : std::as_const(kept))
        going << row;
    // The place in the old order, or -1 when no row has the focus. Read before the focus may be
    // moved off the going rows on the next line.
    const qsizetype focusedAt = m_rows.indexOf(qobject_cast<ChildEventRow*>(QApplication::focusWidget()));
    const bool focusStays = DashboardAccessibility::moveFocusFromGoing(rowWidgets(), going);

    // Indexed again without the going rows, since the first hash was used up by the matching. The
    // going rows keep their old order in `spare`.
    QMultiHash<QUuid, ChildEventRow*> byId;
    QList<ChildEventRow*> spare;
    for (ChildEventRow* row : std::as_const(m_rows)) {
        if (going.contains(row))
            spare << row;
        else
            byId.insert(row->event().id, row);
    }
    QList<ChildEventRow*> rows;
    rows.reserve(qsizetype(m_events.size()));
    for (size_t i = 0; i < m_events.size(); ++i) {
        ChildEventRow* row = nullptr;
        if (hasRow[i]) {
            // Always finds a row: for each id, as many rows stayed as there are events marked for
            // it, so the result is used unchecked.
            const auto found = byId.find(m_events[i].id);
            row = *found;
            byId.erase(found);
        } else if (!spare.isEmpty()) {
            // In the example of D, A, B, the row that showed C is taken here and now shows D.
            row = spare.takeFirst();
        }
        if (row) {
            // Kept rows are refilled too, since an event with the same id may have new content, or
            // the language may have changed.
            row->setEvent(m_events[i], m_text);
        } else {
            row = new ChildEventRow(m_events[i], m_text, m_list);
            // Shown at once, not when the layout gets round to it: the list's height below is
            // measured from the rows, and rows still hidden measure nothing.
            row->show();
        }
        rows << row;
    }
    // Every event the focus was on has gone: it stays in the list, where it was.
    if (!focusStays && focusedAt >= 0) {
        // The old place is held to the new length: focus on row 4 with three rows left goes to row
        // 2. With no row left, the heading takes it.
        if (rows.isEmpty())
            m_header->setFocus(Qt::OtherFocusReason);
        else
            rows[std::min(focusedAt, rows.size() - 1)]->setFocus(Qt::OtherFocusReason);
    }
    // Only rows that no new event took are still here. They go after the focus has been placed, so
    // that deleting one does not decide where it lands.
    qDeleteAll(spare);
    // Compares pointers only, which matters because m_rows may still list rows deleted just above.
    // When the order is unchanged, the layout is left alone.
    if (rows != m_rows) {
        // All rows are taken out before any is put back, so that each insert position counts only
        // rows already placed. For a row just built, which is not in the layout yet, removing does
        // nothing.
        for (ChildEventRow* row : std::as_const(rows))
            m_rowsLayout->removeWidget(row);
        for (qsizetype i = 0; i < rows.size(); ++i)
            m_rowsLayout->insertWidget(int(i), rows[i]);
    }
    m_rows = rows;
    // New texts or another number of rows change the list's height, so the scroll area is measured
    // again.
    setFillsHeight(m_fillsHeight);
}

// A list of row pointers does not convert to a list of widget pointers, so it is copied for the
// focus helper.
QList<QWidget*> ChildEventsPanel::rowWidgets() const
{
    QList<QWidget*> widgets;
    for (ChildEventRow* row : m_rows)
        widgets << row;
    return widgets;
}

void ChildEventsPanel::setFillsHeight(bool fills)
{
    m_fillsHeight = fills;
    setSizePolicy(QSizePolicy::Preferred, fills ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    if (fills) {
        // setFixedHeight() in the other branch sets both the least and the greatest height, so
        // both have to be lifted here.
        m_scroll->setMinimumHeight(0);
        m_scroll->setMaximumHeight(QWIDGETSIZE_MAX);
        m_scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    } else {
        // Without a column to fill, the list is as tall as its rows up to a limit, and the
        // page around it scrolls.
        m_scroll->setFixedHeight(std::min(listHeight(), compactListHeight));
        m_scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    applyReveal(m_expanded ? 1 : 0);
    updateGeometry();
}

int ChildEventsPanel::listHeight() const
{
    // Wrapped rows need a width to give a height. The panel's width stands in while the viewport
    // has none, and 200 is the least used, so a width of 120 before the first layout is measured
    // as 200.
    const int width = std::max(200, m_scroll->viewport()->width() > 0 ? m_scroll->width() : this->width());
    return std::max(1, m_list->layout()->hasHeightForWidth() ? m_list->layout()->totalHeightForWidth(width)
                                                             : m_list->sizeHint().height());
}

void ChildEventsPanel::setExpanded(bool expanded, bool animated)
{
    if (expanded == m_expanded)
        return;
    // Set first: stateDescription() and syncRows() below both read it.
    m_expanded = expanded;
    m_header->setExpanded(expanded, stateDescription());
    // Events and language changes that came while the list was folded were not put into rows, so
    // they are now.
    if (expanded)
        syncRows();
    // Stopped before anything else sets the reveal, or a running animation would overwrite it with
    // its next value.
    m_animation->stop();
    if (!animated) {
        applyReveal(expanded ? 1 : 0);
        return;
    }
    // Folding starts from the height reached: at a reveal of 0.4 it runs from 0.4 to 0, without a
    // jump to full height first.
    m_animation->setStartValue(m_reveal);
    m_animation->setEndValue(expanded ? 1.0 : 0.0);
    m_animation->start();
}

// Takes 0 for folded and 1 for open. In between, the body is shown with its height limited to that
// share of its full height.
void ChildEventsPanel::applyReveal(double reveal)
{
    m_reveal = reveal;
    m_body->setVisible(reveal > 0);
    // Fully open, the limit is lifted, so the layout alone decides the height and later growth is
    // not cut off.
    if (reveal >= 1) {
        m_body->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        // A list that fills a column counts as at most 600 high here: with rows 900 high and a
        // reveal of 0.5, the limit is 300. Otherwise the scroll area's own height is the measure.
        const int full = m_events.empty() ? m_empty->sizeHint().height()
                                          : (m_fillsHeight ? std::min(listHeight(), 600) : m_scroll->height());
        m_body->setMaximumHeight(int(full * reveal));
    }
}

QString ChildEventsPanel::stateDescription() const
{
    // The heading is one button: the limit it shows is read with its state, as two phrases.
    return DashboardAccessibility::joined(
        {m_text.localized(QStringLiteral("最大100件")),
         m_text.localized(m_expanded ? QStringLiteral("展開中") : QStringLiteral("折りたたみ中"))},
        m_text);
}

// isHidden() asks only whether the widget itself was hidden, so the answer holds even while the
// window is not on screen. During folding it stays true until the reveal reaches 0.
bool ChildEventsPanel::showsEmptyLine() const { return !m_body->isHidden() && !m_empty->isHidden(); }
bool ChildEventsPanel::showsList() const { return !m_body->isHidden() && !m_scroll->isHidden(); }

}  // namespace tarvel
