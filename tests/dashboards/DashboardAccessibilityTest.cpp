#include "app/dashboards/child/ChildConnectionPanel.h"
#include "app/core/MonitorSettings.h"
#include "app/dashboards/child/ChildButtonStyles.h"
#include "app/dashboards/child/ChildHostCard.h"
#include "app/dashboards/child/ChildMetricsGrid.h"
#include "app/dashboards/child/ChildEventsPanel.h"
#include "app/dashboards/child/ChildModelsPanel.h"
#include "app/dashboards/child/ChildMonitorView.h"
#include "app/dashboards/kit/Announcer.h"
#include "app/dashboards/kit/DashboardPages.h"
#include "app/dashboards/kit/InitialWindowFrameConfigurator.h"
#include "app/dashboards/parent/AIApplicationStatusPanel.h"
#include "app/dashboards/parent/ContentView.h"
#include "app/dashboards/parent/EventRow.h"
#include "app/dashboards/parent/EventsPanel.h"
#include "app/dashboards/parent/MemoryPressurePanel.h"
#include "app/dashboards/parent/MetricCard.h"
#include "app/dashboards/parent/SystemOverviewCard.h"
#include "app/link/ChildMonitorRuntime.h"
#include "tests/dashboards/AccessibleTree.h"
#include "tests/dashboards/ParentStandIn.h"
#include "tests/dashboards/WidgetTestSupport.h"
#include "tests/support/LocalMonitorFixture.h"

#include <QAbstractAnimation>
#include <QVariantAnimation>
#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// Japanese script (kana and kanji) in a text.
bool hasJapanese(const QString& text)
{
    // Its punctuation too: a Japanese comma or stop in an English text is a fault.
    static const QRegularExpression japanese(QStringLiteral("[\\x{3001}\\x{3002}\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]"));
    // One such character anywhere is enough: "CPU 28%、16 cores" counts as Japanese for its comma
    // alone. An empty text does not count.
    return text.contains(japanese);
}

// The part of the tree that belongs to a widget, its own node first. It works from order and depth
// alone: a node's descendants must follow it directly in shown(), each deeper than the node. With
// depths 1, 2, 3, 3, 2 and the widget at the first 2, the result is the nodes at 2, 3, 3. A widget
// that is not among the shown nodes gives an empty result, so callers check for that before they
// take front().
std::vector<const test::AccessibleNode*> nodesUnder(const test::AccessibleTree& tree, const QWidget& widget)
{
    std::vector<const test::AccessibleNode*> result;
    // Minus one means the widget has not been met yet; from then on this is the depth of its node,
    // which ends the walk when a later node is no deeper.
    int depth = -1;
    for (const test::AccessibleNode* n : tree.shown()) {
        // This test stands before the match below, so the widget's own node, whose depth equals
        // the limit, is not taken for the end of its part.
        if (depth >= 0 && n->depth <= depth)
            break;
        if (depth < 0 && n->widget == &widget)
            depth = n->depth;
        if (depth >= 0)
            result.push_back(n);
    }
    return result;
}

// Whether `names` holds `expected` in that order (other names may lie between).
bool inOrder(const QStringList& names, const QStringList& expected)
{
    // Counts how many expected names have been met so far, each one looked for only after the one
    // before it. For {A, B}, the names A, C, B bring it to 2 and pass, while B, A leave it at 1
    // and fail. An empty expected list passes.
    qsizetype at = 0;
    for (const QString& name : names)
        if (at < expected.size() && name == expected[at])
            ++at;
    return at == expected.size();
}

// Whether the widget lies whole inside every scrolling area around it (its top at least, when
// it is taller than the area).
bool inSight(const QWidget& widget)
{
    // The walk stops below the window itself and checks each scrolling area on the way, because a
    // widget may be in view within an inner area that is itself scrolled out of view in an outer
    // one.
    for (const QWidget* w = widget.parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(w);
        if (!area)
            continue;
        const QRect shown = area->viewport()->rect();
        // Mapped into the viewport, the position already includes the scrolling: a widget scrolled
        // off the top has a negative y. In a viewport 500 high, whose rows are 0 to 499, a widget
        // 40 high at y 480 ends at 519 and is out of sight; one 600 high at y 0 passes, as it
        // could not fit anyway. Only the vertical position is looked at.
        const QRect at(widget.mapTo(area->viewport(), QPoint(0, 0)), widget.size());
        if (at.top() < shown.top() || (at.bottom() > shown.bottom() && at.height() <= shown.height()))
            return false;
    }
    return true;
}

// Presses a key on whatever has the focus.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // sendEvent delivers the key before it returns, so callers may look at the focus or a scroll
    // bar on their next line. Some widget must have the focus. No release follows, which is enough
    // for moving and scrolling; the test that presses a button with Space sends its own pair of
    // events.
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(QApplication::focusWidget(), &event);
}

// Tab from the window's first stop round to it again reaches each of `stops`, and each one
// it reaches is brought into sight in its column.
void expectTabReachesAndShows(QWidget& window, const QList<QWidget*>& stops)
{
    // The ASSERT macros return from the function they stand in, so the helpers that use them have
    // to return void. An empty list of stops would let the checks below pass without testing
    // anything.
    ASSERT_FALSE(stops.isEmpty());
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    // The path gives only the starting point and the number of presses. Where each Tab really goes
    // is read from the focus, so a path that promises a stop which Tab misses still fails.
    const QList<QWidget*> path = DashboardAccessibility::keyboardPath(window);
    ASSERT_FALSE(path.isEmpty());
    path.first()->setFocus(Qt::TabFocusReason);
    // The starting stop is recorded before any press, since the focus is put there and not moved
    // there by Tab.
    QList<QWidget*> reached{QApplication::focusWidget()};
    // As many presses as there are stops: with five stops the fifth press comes back to the first.
    // That last press matters, because it is the one that checks whether the first stop is brought
    // back into sight after the columns have scrolled.
    for (qsizetype i = 0; i < path.size(); ++i) {
        press(Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        reached << focused;
        // Other controls on the way are recorded but not checked for being in sight; the caller's
        // list decides which ones are.
        if (stops.contains(focused)) {
            EXPECT_TRUE(inSight(*focused)) << focused->metaObject()->className() << " "
                                           << focused->accessibleName().toStdString();
        }
    }
    // Misses are looked for after the whole round, so a failing run names each stop that Tab did
    // not reach and not just the first.
    for (QWidget* stop : stops)
        EXPECT_TRUE(reached.contains(stop)) << stop->metaObject()->className() << " "
                                            << stop->accessibleName().toStdString() << " is not reached by Tab";
}

// With the focus on `inside`, the page and end keys move the column around it; the arrows
// step it.
void expectKeysScrollTheColumnAround(QWidget& inside)
{
    // An area as tall as its page belongs to the page around it and is no column of its own.
    QAbstractScrollArea* column = nullptr;
    // Climbs from the nearest parent and stops at the first area that scrolls by itself. A parent
    // that is no scrolling area casts to null and the climb goes on; a page area set to fitsPage
    // is passed over in the same way.
    for (QWidget* w = inside.parentWidget(); w && !column; w = w->parentWidget()) {
        const auto* page = qobject_cast<const PageScrollArea*>(w);
        if (!page || page->fit() != PageScrollArea::Fit::fitsPage)
            column = qobject_cast<QAbstractScrollArea*>(w);
    }
    ASSERT_NE(column, nullptr);
    QScrollBar& bar = *column->verticalScrollBar();
    // With a maximum of 0 the page and end checks below would compare 0 with 0 and show nothing,
    // so a window too tall for the test has to fail here.
    ASSERT_GT(bar.maximum(), 0) << "the column has nothing to scroll";
    inside.setFocus(Qt::TabFocusReason);
    // Focusing the widget may itself have scrolled the column to show it, so the bar is set to the
    // top afterwards, which is the start that the checks below count from.
    bar.setValue(0);
    press(Qt::Key_PageDown);
    // A page step that is longer than what is left stops at the end: with a maximum of 300 and a
    // page step of 500 the value is 300.
    EXPECT_EQ(bar.value(), std::min(bar.maximum(), bar.pageStep()));
    press(Qt::Key_PageUp);
    EXPECT_EQ(bar.value(), 0);
    press(Qt::Key_Down);
    // How far one arrow press goes is left open; it must move the column, and the opposite arrow
    // must undo it exactly.
    EXPECT_GT(bar.value(), 0);
    press(Qt::Key_Up);
    EXPECT_EQ(bar.value(), 0);
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(bar.value(), bar.maximum());
    // Home goes back to the top between the two End presses, so that the second one, without
    // Control, has a distance to cover and can fail by itself.
    press(Qt::Key_Home);
    EXPECT_EQ(bar.value(), 0);
    press(Qt::Key_End);
    EXPECT_EQ(bar.value(), bar.maximum());
}

// A list of events is one stop on the keyboard path: its item the focus was last on, the
// first before any. The arrows step through the items, Home and End go to the ends, and each
// item reached comes into sight.
void expectListKeysMoveAmong(QWidget& window, const QList<QWidget*>& rows)
{
    // The steps below go as far as rows[2], and Home and End need a first and a last row that
    // differ from the one in between.
    ASSERT_GE(rows.size(), 3);
    // Asks for the path anew on each call, because the row that stands for the list changes as the
    // focus moves among the rows.
    const auto stopsOnPath = [&] {
        QList<QWidget*> stops;
        for (QWidget* stop : DashboardAccessibility::keyboardPath(window))
            if (rows.contains(stop))
                stops << stop;
        return stops;
    };
    // One stop, whichever item it is now.
    EXPECT_EQ(stopsOnPath().size(), 1);
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(rows.first());
    EXPECT_EQ(item->role(), QAccessible::ListItem);
    ASSERT_NE(item->parent(), nullptr);
    EXPECT_EQ(item->parent()->role(), QAccessible::List);
    EXPECT_FALSE(item->parent()->text(QAccessible::Name).isEmpty());

    rows.first()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(stopsOnPath(), QList<QWidget*>{rows.first()});
    // Each step starts where the one before it ended. From row 0 the focus goes to 1, 2, 1 and the
    // last row; Down on the last row stays there, Home goes to 0, Up on row 0 stays there, and
    // Control with End goes to the last row again. The two that stay put show that the list does
    // not wrap round.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        qsizetype focused;  // -1: the last
    } steps[] = {
        {Qt::Key_Down, Qt::NoModifier, 1},  {Qt::Key_Down, Qt::NoModifier, 2},   {Qt::Key_Up, Qt::NoModifier, 1},
        {Qt::Key_End, Qt::NoModifier, -1}, {Qt::Key_Down, Qt::NoModifier, -1}, {Qt::Key_Home, Qt::NoModifier, 0},
        {Qt::Key_Up, Qt::NoModifier, 0},   {Qt::Key_End, Qt::ControlModifier, -1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "key " << Qt::Key(step.key) << " with " << int(step.modifiers));
        press(step.key, step.modifiers);
        QWidget* expected = step.focused < 0 ? rows.last() : rows[step.focused];
        // Ends the helper at the first wrong step, since all later steps would then start from the
        // wrong row and report misleading failures.
        ASSERT_EQ(QApplication::focusWidget(), expected);
        EXPECT_TRUE(inSight(*expected));
    }
    // Tab comes back to the item it left.
    EXPECT_EQ(stopsOnPath(), QList<QWidget*>{rows.last()});
}

// With TARVEL_KEYBOARD_WALK set, prints what each Tab press reaches, as a reader names it.
void printWalk(const char* window, const QList<QWidget*>& visited)
{
    // Returns when the variable is unset and also when it is set to nothing. The walk is only
    // printed, never checked, so it cannot change a test's result.
    if (qEnvironmentVariableIsEmpty("TARVEL_KEYBOARD_WALK"))
        return;
    // The list holds the starting stop at both ends, so there is one press fewer than there are
    // entries: a, b, c, a is three presses.
    std::printf("%s: %d Tab presses round the window\n", window, int(visited.size() - 1));
    for (qsizetype i = 0; i < visited.size(); ++i) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(visited[i]);
        std::printf("  %2d %s \"%s\"\n", int(i), test::roleName(node->role()).toUtf8().constData(),
                    node->text(QAccessible::Name).toUtf8().constData());
    }
}

// Tab reaches every control in reading order and comes round to the first again.
void expectKeyboardGoesRound(QWidget& window, const test::AccessibleTree& tree)
{
    // Two separate checks: the path is compared with the accessible tree, and then real Tab
    // presses are compared with the path. A stop missing from the path shows up in the first, a
    // Tab that goes elsewhere in the second.
    const QStringList faults = test::keyboardPathFaults(window, tree);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    const QList<QWidget*> visited = test::tabThrough(window);
    QList<QWidget*> round = DashboardAccessibility::keyboardPath(window);
    ASSERT_FALSE(round.isEmpty());
    // The walk is expected to end on the stop it began with, so the first stop is added once more:
    // a path of a, b, c is compared with a, b, c, a.
    round << round.first();
    EXPECT_EQ(visited, round);
}

// Holds a monitor that has already made three passes and a parent window over it. The window is
// built but not shown; a test calls showAt for the size it needs, and may change the language or
// the settings before that.
class ParentDashboardAccessibilityTest : public test::LocalMonitorFixture {
protected:
    void SetUp() override
    {
        // The application object has to exist before the first widget, and the accessibility
        // set-up needs to be in place before a window is made, so both come ahead of everything
        // else here.
        test::widgetApplication();
        // As the program does at its start, before any window is made.
        DashboardAccessibility::install();
        LocalMonitorFixture::SetUp();
        monitor = makeMonitor();
        // Feeds ticks of 30 and 70, then 50 and 50, then 70 and 30, one pass after each, so the
        // passes do not all see the same load. The test of the CPU trend relies on the history
        // these passes leave behind.
        for (int i = 0; i < 3; ++i) {
            metrics->addTicks(30 + 20 * i, 70 - 20 * i);
            pass(*monitor);
        }
        // The view is handed plain pointers to the monitor and the settings and does not own them,
        // so both must outlive it. The two sources between them are left null.
        view = std::make_unique<ContentView>(ContentViewSources{monitor.get(), nullptr, nullptr, defaults.get()});
    }

    void TearDown() override
    {
        // The view goes first because it points to the monitor; stopping the monitor comes after
        // nothing on the screen can ask it for figures any more.
        view.reset();
        monitor->stop();
    }

    // May be called again in the same test to go from one arrangement to another; the window is
    // then already shown and only its size changes.
    void showAt(int width, int height = 1000)
    {
        view->show();
        // Waits until the window has had its first configuration, so that the resize after it has
        // the last word on the size being tested.
        ASSERT_TRUE(test::spinUntil([&] { return view->windowConfigurator().hasConfiguredWindow(); }));
        view->resize(width, height);
        test::settle();
    }

    // Declared before the view, so that it is also destroyed after it if a test ends before
    // TearDown has reset the view.
    std::unique_ptr<LocalMonitor> monitor;
    std::unique_ptr<ContentView> view;
};

// The window lays itself out differently by width, so the tree is built again for each one; a tree
// from the width before would describe nodes that may no longer be shown.
TEST_F(ParentDashboardAccessibilityTest, EveryShownTextFigureAndControlReadsInEveryArrangement)
{
    for (const int width : {1500, 1100, 800}) {
        SCOPED_TRACE(width);
        showAt(width);
        const test::AccessibleTree tree(*view);
        EXPECT_TRUE(tree.faults.isEmpty()) << tree.faults.join(u'\n').toStdString() << "\n"
                                           << tree.listing().toStdString();
        expectKeyboardGoesRound(*view, tree);
    }
}

// The cards a person reads, shown now in the parent's window.
QList<QWidget*> parentCards(const ContentView& view)
{
    // Hidden cards are left out, since Tab cannot be expected to reach them. For the events the
    // first row stands for the whole list, which holds as long as the focus has not been on
    // another row before; a caller that moves among the rows first would have to ask for the
    // list's current stop instead.
    QList<QWidget*> cards;
    for (QWidget* card : view.findChildren<QWidget*>())
        if (card->isVisible() && (qobject_cast<SystemOverviewCard*>(card) || qobject_cast<MetricCard*>(card) ||
                                  qobject_cast<MemoryPressurePanel*>(card) ||
                                  qobject_cast<AIApplicationStatusPanel*>(card)))
            cards << card;
    // The event list is one stop.
    for (EventsPanel* events : view.findChildren<EventsPanel*>())
        if (events->isVisible() && !events->rows().isEmpty())
            cards << events->rows().first();
    return cards;
}

TEST_F(ParentDashboardAccessibilityTest, ARoundOfTheWindowMeetsTheEventListOnce)
{
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        // The language is set before showAt, whose settling then covers the change as well. On the
        // second time round the window is already open and has to follow the new language.
        MonitorSettings::setDisplayLanguageText(*defaults, QString::fromLatin1(language));
        showAt(1500);
        const QList<QWidget*> visited = test::tabThrough(*view);
        // The last entry is the first stop again. Leaving it out keeps an event row that happens
        // to start the round from being counted twice.
        const auto events = std::count_if(visited.begin(), visited.end() - 1,
                                          [](QWidget* w) { return qobject_cast<EventRow*>(w) != nullptr; });
        const auto* panel = view->findChild<EventsPanel*>();
        ASSERT_NE(panel, nullptr);
        // A list without events offers no stop at all, so the expected count follows what the
        // panel holds.
        EXPECT_EQ(events, panel->rows().isEmpty() ? 0 : 1);
        printWalk(language, visited);
    }
}

TEST_F(ParentDashboardAccessibilityTest, TabReachesEveryCardAndTheKeysScrollTheColumnsInEveryArrangement)
{
    // Short enough that every arrangement's page or centre column scrolls.
    for (const int width : {1500, 1100, 800}) {
        SCOPED_TRACE(width);
        showAt(width, 640);
        const QList<QWidget*> cards = parentCards(*view);
        // A lower bound, so that a card type that stopped being found makes the test fail instead
        // of shortening the list it checks.
        EXPECT_GE(cards.size(), 6);
        expectTabReachesAndShows(*view, cards);
        // The first card of the overview; in the wide arrangement it is in the centre column.
        expectKeysScrollTheColumnAround(*view->findChild<SystemOverviewCard*>());
        // Nothing but the cards and controls takes the focus: a click on the background of a
        // column leaves it where it was.
        for (const QScrollArea* area : view->findChildren<QScrollArea*>())
            EXPECT_EQ(area->focusPolicy(), Qt::NoFocus)
                << area->metaObject()->className() << " in " << area->parentWidget()->metaObject()->className();
    }
}

TEST_F(ParentDashboardAccessibilityTest, TheEventListIsOneStopWhoseKeysMoveAmongItsEventsByTheirIds)
{
    // The panel is built directly from a list made here, so the test knows each title and can
    // change the list event by event; the fixture's own window is not shown.
    std::vector<MonitorEvent> events;
    for (int i = 0; i < 45; ++i) {
        MonitorEvent event;
        event.id = QUuid::createUuid();
        // The number is padded to two digits, so event 7 gets 09:07:00 and the last one, 44, gets
        // 09:44:00.
        event.time = QStringLiteral("09:%1:00").arg(i, 2, 10, QLatin1Char('0'));
        // Goes through the values 0, 1 and 2 in turn, so rows with different levels stand next to
        // each other and each has to read out its own word.
        event.level = EventLevel(i % 3);
        event.source = QStringLiteral("CPU");
        event.title = QStringLiteral("title %1").arg(i);
        event.detail = QStringLiteral("detail %1").arg(i);
        events.push_back(event);
    }
    EventsPanel panel(events, TarvelLocalization(*defaults));
    panel.resize(320, 520);
    panel.show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const test::AccessibleTree tree(panel);
    EXPECT_TRUE(tree.faults.isEmpty()) << tree.faults.join(u'\n').toStdString() << "\n" << tree.listing().toStdString();
    QList<QWidget*> rows;
    for (EventRow* row : panel.rows()) {
        rows << row;
        // One node, its level with it.
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row);
        // A row must have no children in the tree, or a reader would go through its time, level
        // and title as separate items. Its level then has to be part of the row's own name, which
        // the next check looks for.
        EXPECT_EQ(node->childCount(), 0);
        EXPECT_TRUE(node->text(QAccessible::Name).contains(EventRow::presentation(row->event().level).word))
            << node->text(QAccessible::Name).toStdString();
    }
    expectListKeysMoveAmong(panel, rows);
    // 45 events, one stop.
    EXPECT_EQ(DashboardAccessibility::keyboardPath(panel).size(), 1);

    // The focus stays on its event as events come and go, by id; when its event goes, on
    // the next one, or the one before when it was the last.
    const auto focusedTitle = [] {
        // Reads the event from whichever row has the focus at that moment and keeps no row pointer
        // across setEvents. If the focus has left the list, the fallback text makes the comparison
        // fail with a readable message.
        auto* row = qobject_cast<EventRow*>(QApplication::focusWidget());
        return row ? row->event().title : QStringLiteral("no event");
    };
    panel.rows()[10]->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focusedTitle(), QStringLiteral("title 10"));
    // One event is put in front and the last is dropped, so the count stays 45 while the others
    // move down by one. Title 10 goes from index 10 to 11; a focus kept by index would now be on
    // title 9.
    MonitorEvent newest = events.front();
    newest.id = QUuid::createUuid();
    newest.title = QStringLiteral("newest");
    events.insert(events.begin(), newest);
    events.pop_back();
    panel.setEvents(events);
    EXPECT_EQ(focusedTitle(), QStringLiteral("title 10"));
    // Title 10 goes while it has the focus, so the focus moves on to title 11. Title 43, by now
    // the last event, goes without having it, and the focus stays. Then title 11 goes and title 12
    // follows, the next one that is left.
    const struct {
        const char* gone;
        const char* focused;
    } steps[] = {{"title 10", "title 11"}, {"title 43", "title 11"}, {"title 11", "title 12"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.gone);
        std::erase_if(events, [&](const MonitorEvent& e) { return e.title == QLatin1String(step.gone); });
        panel.setEvents(events);
        EXPECT_EQ(focusedTitle(), QLatin1String(step.focused));
    }
    panel.rows().last()->setFocus(Qt::TabFocusReason);
    // After the steps above the list ends with titles 41 and 42. The title before the last is read
    // before pop_back, and when 42 goes there is no next event, so the focus has to fall back to
    // 41.
    const QString before = events[events.size() - 2].title;
    events.pop_back();
    panel.setEvents(events);
    EXPECT_EQ(focusedTitle(), before);
}

TEST_F(ParentDashboardAccessibilityTest, TheSessionPillIsReadAsAStatusAndTakesNoFocus)
{
    showAt(1500);
    const test::AccessibleTree tree(*view);
    // The pill is found by its spoken name among all buttons, because its type alone does not tell
    // it from the others.
    const QString name = text(u"利用中の子機");
    bool found = false;
    for (QAbstractButton* pill : view->findChildren<QAbstractButton*>()) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(pill);
        if (node->text(QAccessible::Name) != name)
            continue;
        // Without this flag a pill with a changed name would match nothing, and the test would
        // pass without having checked one.
        found = true;
        EXPECT_EQ(node->role(), QAccessible::StaticText);
        // Either no action interface or one with no actions will do: in both cases a reader offers
        // nothing to press.
        EXPECT_TRUE(node->actionInterface() == nullptr || node->actionInterface()->actionNames().isEmpty());
        EXPECT_EQ(pill->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(DashboardAccessibility::keyboardPath(*view).contains(pill));
    }
    EXPECT_TRUE(found) << tree.listing().toStdString();
}

TEST_F(ParentDashboardAccessibilityTest, HostCardAndMetricCardsReadTheirFigures)
{
    showAt(1500);
    const test::AccessibleTree tree(*view);
    // The expected figures come from the monitor's own snapshot and not from fixed texts, because
    // the host name, system and processor are those of the machine the test runs on.
    const LocalMonitorSnapshot snapshot = monitor->snapshot();
    auto* overview = view->findChild<SystemOverviewCard*>();
    ASSERT_NE(overview, nullptr);
    const QStringList card = tree.names(nodesUnder(tree, *overview));
    // In the card each label has to be read before its value; other names may come between them.
    const struct {
        const char16_t* label;
        QString value;
    } chips[] = {
        {u"ホスト", snapshot.hostName},
        {u"OS", snapshot.operatingSystem},
        {u"CPU", snapshot.processorName},
    };
    for (const auto& chip : chips)
        EXPECT_TRUE(inOrder(card, {text(chip.label), chip.value})) << chip.value.toStdString() << "\n"
                                                                   << card.join(u'\n').toStdString();
    // The gauge is looked up by its full name, label, space and percentage, so a wrong figure in
    // the name shows up as a gauge that was not found.
    const QString gauge = text(u"CPU使用率") + u' ' + ContentView::formatPercent(snapshot.cpuUsage, true);
    bool gaugeRead = false;
    for (const test::AccessibleNode* n : nodesUnder(tree, *overview))
        if (n->node->text(QAccessible::Name) == gauge) {
            gaugeRead = true;
            EXPECT_EQ(n->node->role(), QAccessible::ProgressBar);
            ASSERT_NE(n->node->valueInterface(), nullptr);
            // The snapshot holds a fraction and the gauge counts in percent, so 0.7 has to read as
            // 70. The small tolerance allows for rounding in the multiplication.
            EXPECT_NEAR(n->node->valueInterface()->currentValue().toDouble(), snapshot.cpuUsage * 100, 1e-6);
        }
    EXPECT_TRUE(gaugeRead) << card.join(u'\n').toStdString();
    // The card is named by the machine, its state and its figures.
    QStringList figures{snapshot.hostName, text(u"監視中")};
    // Builds each figure as label, value and, where there is one, unit, with single spaces. A
    // figure without a unit must not leave a trailing space, or the joined name would differ.
    for (const SystemOverviewCard::Stat& stat : SystemOverviewCard::stats(snapshot, TarvelLocalization(*defaults)))
        figures << stat.label + u' ' + stat.value + (stat.unit.isEmpty() ? QString() : u' ' + stat.unit);
    // Formatting the pair pattern with two empty texts leaves just the comma of the display
    // language, so the expected name is right in whichever language is set.
    const QString separator =
        TarvelLocalization(*defaults).localizedFormat(QStringLiteral("%@、%@"), {QString(), QString()});
    EXPECT_EQ(QAccessible::queryAccessibleInterface(overview)->text(QAccessible::Name), figures.join(separator));
    // The update interval has to come last among the figures and stand at 2 seconds, read as
    // label, number and unit.
    EXPECT_TRUE(figures.last().startsWith(text(u"更新間隔") + QStringLiteral(" 2 ") + text(u"秒")));

    const QList<MetricCard*> cards = view->findChildren<MetricCard*>();
    const std::vector<Metric> metrics = view->metrics();
    // Cards and metrics are paired by index below, so their counts must agree and the cards must
    // be found in the order in which the view lists its metrics.
    ASSERT_EQ(cards.size(), qsizetype(metrics.size()));
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const Metric& metric = metrics[size_t(i)];
        SCOPED_TRACE(metric.label.toStdString());
        const auto nodes = nodesUnder(tree, *cards[i]);
        ASSERT_FALSE(nodes.empty());
        EXPECT_EQ(nodes.front()->node->role(), QAccessible::Grouping);
        // Named by its label and figures, the network's by which way each goes.
        const QString network = text(u"通信");
        const QString comma =
            TarvelLocalization(*defaults).localizedFormat(QStringLiteral("%@、%@"), {QString(), QString()});
        // The network's value and detail each start with two characters that its spoken name
        // leaves out. mid(2) drops them, and the words for sent and received tell the two rates
        // apart instead. Any other metric is read as label, space, value, comma and detail.
        const QString expected =
            metric.label == network
                ? network + comma + text(u"送信 %@").replace(QStringLiteral("%@"), metric.value.mid(2)) + comma +
                      text(u"受信 %@").replace(QStringLiteral("%@"), metric.detail.mid(2))
                : metric.label + u' ' + metric.value + comma + metric.detail;
        EXPECT_EQ(nodes.front()->node->text(QAccessible::Name), expected);
        // Besides the name of the group, the texts drawn in the card are read one by one: label,
        // value, detail and trend, in that order.
        EXPECT_TRUE(inOrder(tree.names(nodes), {metric.label, metric.value, metric.detail, metric.trend}))
            << tree.names(nodes).join(u'\n').toStdString();
        // Takes the part of the phrase before the colon, which is the same whether there is a
        // history or not, so the check holds for metrics with and without records.
        EXPECT_TRUE(metric.trend.startsWith(text(u"過去60秒: 記録なし").section(u':', 0, 0))) << metric.trend.toStdString();
    }
    // The CPU history of the passes above, lowest and highest.
    const auto [lowest, highest] = std::minmax_element(snapshot.cpuHistory.begin(), snapshot.cpuHistory.end());
    // The first metric is the CPU's. Its trend must give the two extremes formatted as the card
    // formats the percentage itself; both iterators are dereferenced, which needs the history that
    // SetUp has filled.
    EXPECT_EQ(metrics[0].trend, TarvelLocalization(*defaults).localizedFormat(
                                    QStringLiteral("過去60秒: %@ から %@"),
                                    {ContentView::formatPercent(*lowest, true), ContentView::formatPercent(*highest, true)}));
}

TEST_F(ParentDashboardAccessibilityTest, NamesFollowTheDisplayLanguageAtOnce)
{
    showAt(1500);
    // The window is already open when the language changes and is not built again, so names set
    // once when the widgets were made would still be Japanese here and fail.
    MonitorSettings::setDisplayLanguageText(*defaults, QStringLiteral("en"));
    test::settle();
    const test::AccessibleTree tree(*view);
    EXPECT_TRUE(tree.faults.isEmpty()) << tree.faults.join(u'\n').toStdString() << "\n" << tree.listing().toStdString();
    for (const test::AccessibleNode* n : tree.shown())
        EXPECT_FALSE(hasJapanese(n->node->text(QAccessible::Name))) << n->path.toStdString();
}

MonitorAPISnapshotResponse parentSnapshot()
{
    MonitorAPISnapshotResponse s;
    s.host = {QStringLiteral("studio-parent"), QStringLiteral("Debian GNU/Linux 12"),
              QStringLiteral("AMD Ryzen 9 7950X"), true, std::nullopt};
    s.metrics.cpuUsage = 0.28;
    s.metrics.cpuCount = 16;
    // Memory is given in powers of two and storage in powers of ten, matching how they are read
    // out: 8ull << 30 as 8.00 GB, 250,000,000,000 as 250.0 GB.
    s.metrics.memoryUsedBytes = 8ull << 30;
    s.metrics.memoryTotalBytes = 32ull << 30;
    s.metrics.storageUsedBytes = 250'000'000'000;
    s.metrics.storageTotalBytes = 1'000'000'000'000;
    s.metrics.uploadBytesPerSecond = 125'000;
    s.metrics.downloadBytesPerSecond = 2'500'000;
    s.metrics.memoryPressure = MemoryPressureState::normal;
    s.metrics.available = true;
    MonitorAPIModel llama;
    llama.id = QStringLiteral("Ollama:llama3");
    llama.name = QStringLiteral("llama3");
    llama.runtime = QStringLiteral("Ollama");
    llama.sizeBytes = 4'700'000'000;
    s.aiModels = {llama};
    s.health = QStringLiteral("normal");
    s.refreshedAt = QDateTime(QDate(2026, 5, 1), QTime(9, 41, 0), Qt::UTC);
    return s;
}

// Each round adds one event per level, so one round gives 3 events, 8 give 24 and 15 give 45;
// tests compare with these counts. Ids are new on each call, so two calls never describe the same
// events.
std::vector<MonitorAPIEvent> parentEvents(int rounds = 1)
{
    std::vector<MonitorAPIEvent> events;
    for (int round = 0; round < rounds; ++round) {
        for (const char* level : {"INFO", "WARN", "CRITICAL"}) {
            MonitorAPIEvent e;
            e.id = QUuid::createUuid();
            e.time = QStringLiteral("09:40:00");
            e.level = QString::fromLatin1(level);
            e.source = QStringLiteral("CPU");
            e.title = QStringLiteral("title %1 %2").arg(e.level).arg(round);
            e.detail = QStringLiteral("detail %1 %2").arg(e.level).arg(round);
            events.push_back(e);
        }
    }
    return events;
}

// A child dashboard reading a parent stand-in on loopback.
class ChildDashboardAccessibilityTest : public test::LocalMonitorFixture {
protected:
    void SetUp() override
    {
        test::widgetApplication();
        // As the program does at its start, before any window is made.
        DashboardAccessibility::install();
        LocalMonitorFixture::SetUp();
        // The loader works through this manager, so the manager is made before the runtime and
        // destroyed after it.
        network = std::make_unique<QNetworkAccessManager>();
        ChildMonitorRuntimeEnvironment env;
        env.defaults = defaults.get();
        env.dataLoader = MonitorAPIClient::networkLoader(*network);
        // A minute between timed polls keeps them out of the way: the polls a test counts or waits
        // for are the ones it starts itself.
        env.pollInterval = 60s;
        runtime = std::make_unique<ChildMonitorRuntime>(env);
        view = std::make_unique<ChildMonitorView>(*runtime, *defaults);
        // Only makes the answer ready. No figures reach the window until a test connects.
        parent.serve(parentSnapshot(), parentEvents(), applications());
    }

    // A running catalog application of the parent.
    static std::vector<AdditionalAIApplicationStatus> applications()
    {
        // The detail is Japanese, as it would come from the parent. A window that read it out as
        // it came would fail the test that allows no Japanese under the English setting.
        return {{QStringLiteral("jan"), QStringLiteral("Jan"), true,
                 AdditionalAIApplicationDefinition::MonitoringSupport::presenceOnly,
                 QStringLiteral("起動の有無のみ監視します。")}};
    }

    // Keys reach only the active window.
    void showActive()
    {
        view->resize(1400, 1000);
        view->show();
        settle();
        view->activateWindow();
        QApplication::setActiveWindow(view.get());
    }

    void TearDown() override
    {
        // Taken down from the outside in: the view refers to the runtime, and the runtime's loader
        // to the network manager. Settling in between lets pending events run while the manager is
        // still there.
        view.reset();
        runtime.reset();
        test::settle();
        network.reset();
    }

    static void settle() { ASSERT_TRUE(test::settle()); }

    // Connects as a person would, by typing the address and clicking the button. The window has to
    // be shown and the address field empty, since the characters are added to what it holds. It
    // returns once the snapshot has arrived and the window has settled.
    void connect()
    {
        QLineEdit& field = view->connectionPanel().addressField();
        for (const QChar c : parent.address()) {
            // The text of the event carries the character, so no key code is needed. The event
            // goes straight to the field, which works without the field having the focus or the
            // window being active.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&field, &press);
        }
        settle();
        view->connectionPanel().connectButton().click();
        ASSERT_TRUE(test::spinUntil([&] { return !runtime->isLoading() && !parent.requestLines().isEmpty(); }))
            << runtime->errorMessageText().toStdString();
        ASSERT_TRUE(runtime->snapshot().has_value()) << runtime->errorMessageText().toStdString();
        settle();
    }

    QApplication& application = test::widgetApplication();  // before the stand-in's listener
    // Declared before the manager, the runtime and the view, so it is destroyed after them and is
    // there for as long as one of them may still call it.
    test::ParentStandIn parent;
    std::unique_ptr<QNetworkAccessManager> network;
    std::unique_ptr<ChildMonitorRuntime> runtime;
    std::unique_ptr<ChildMonitorView> view;
};

TEST_F(ChildDashboardAccessibilityTest, EveryShownTextFigureAndControlReadsBeforeAndWithASnapshot)
{
    view->resize(1400, 1000);
    view->show();
    settle();
    {
        // The empty window gets a check of its own, as its placeholders have to be readable too.
        // The block ends the tree and the trace before connecting changes the window.
        SCOPED_TRACE("no parent yet");
        const test::AccessibleTree tree(*view);
        EXPECT_TRUE(tree.faults.isEmpty()) << tree.faults.join(u'\n').toStdString() << "\n" << tree.listing().toStdString();
    }
    connect();
    for (const int width : {1400, 900}) {
        SCOPED_TRACE(width);
        view->resize(width, 1000);
        settle();
        const test::AccessibleTree tree(*view);
        EXPECT_TRUE(tree.faults.isEmpty()) << tree.faults.join(u'\n').toStdString() << "\n" << tree.listing().toStdString();
        expectKeyboardGoesRound(*view, tree);
    }
}

TEST_F(ChildDashboardAccessibilityTest, HostCardAndAddressFieldReadWhatTheyAre)
{
    view->resize(1400, 1000);
    view->show();
    settle();
    connect();
    const test::AccessibleTree tree(*view);
    const QStringList card = tree.names(nodesUnder(tree, view->hostCard()));
    for (const QString& value : {QStringLiteral("studio-parent"), QStringLiteral("Debian GNU/Linux 12"),
                                 QStringLiteral("AMD Ryzen 9 7950X")})
        EXPECT_TRUE(card.contains(value)) << value.toStdString() << "\n" << card.join(u'\n').toStdString();

    // Each metric tile: a group named by its title and figures that reads the title, then the figures.
    for (const ChildMetric& metric : ChildMonitorView::metrics(parentSnapshot().metrics, TarvelLocalization(*defaults))) {
        SCOPED_TRACE(metric.title.toStdString());
        // The tile is looked up by its spoken name, so a wrong name leaves the list empty and the
        // listing in the message shows what was there instead.
        const auto nodes = tree.under(metric.spoken);
        ASSERT_FALSE(nodes.empty()) << tree.listing().toStdString();
        EXPECT_TRUE(inOrder(tree.names(nodes), {metric.spoken, metric.title, metric.value, metric.detail}))
            << tree.names(nodes).join(u'\n').toStdString();
    }

    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(&view->connectionPanel().addressField());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(QAccessible::Name), text(u"親機のIPアドレス"));
}

TEST_F(ChildDashboardAccessibilityTest, TabReachesEveryCardAndEventAndTheKeysScrollBothColumns)
{
    MonitorAPISnapshotResponse snapshot = parentSnapshot();
    // A copy of the first model with its own id and name, and with the CPU and memory figures that
    // the first one lacks, so that rows with and without them are both on the path.
    MonitorAPIModel qwen = snapshot.aiModels.front();
    qwen.id = QStringLiteral("Ollama:qwen3:8b");
    qwen.name = QStringLiteral("qwen3:8b");
    qwen.cpuUsage = 0.44;
    qwen.memoryBytes = 5ull << 30;
    snapshot.aiModels.push_back(qwen);
    parent.serve(snapshot, parentEvents(8));
    view->resize(1400, 700);
    view->show();
    settle();
    connect();
    // Gathered anew for each arrangement, since what is visible changes with the width. For the
    // list it takes the current stop and not the first row: after the list's keys have been tried,
    // the focus was last on the final row, and Tab comes back to that one.
    const auto cards = [&] {
        QList<QWidget*> cards{&view->hostCard()};
        for (QWidget* w : view->findChildren<QWidget*>())
            if (w->isVisible() && (qobject_cast<ChildMetricTile*>(w) || qobject_cast<MemoryPressurePanel*>(w) ||
                                   qobject_cast<ChildModelRow*>(w)))
                cards << w;
        // The event list is one stop: the event the focus was on last.
        if (!view->eventsPanel().rows().isEmpty() && view->eventsPanel().rows().first()->isVisible())
            cards << DashboardAccessibility::listStop(*view->eventsPanel().rows().first()->parentWidget());
        return cards;
    };
    const auto eventRows = [&] {
        QList<QWidget*> rows;
        for (ChildEventRow* row : view->eventsPanel().rows())
            rows << row;
        return rows;
    };
    // Eight rounds of three levels. The count also shows that the whole list has arrived before
    // the keys are tried on it.
    ASSERT_EQ(view->eventsPanel().rows().size(), 24);
    expectTabReachesAndShows(*view, cards());
    // The centre column scrolls on its own; the events column by the list's keys.
    expectKeysScrollTheColumnAround(view->hostCard());
    expectListKeysMoveAmong(*view, eventRows());

    // The narrow arrangement: one scrolling page; the events list opens from its heading.
    view->resize(900, 700);
    settle();
    // The narrow window may show the list closed, and then its rows cannot take the focus. If it
    // is already open, a click on the heading would close it, hence the test first.
    if (view->eventsPanel().rows().isEmpty() || !view->eventsPanel().rows().first()->isVisible()) {
        view->eventsPanel().header().click();
        ASSERT_TRUE(test::spinUntil([&] {
            // Visible rows are not enough: while the list is still opening, rows move and a check
            // of whether one is in sight could go either way. The wait therefore includes the end
            // of the animation.
            return !view->eventsPanel().rows().isEmpty() && view->eventsPanel().rows().last()->isVisible() &&
                   view->eventsPanel().animation().state() == QAbstractAnimation::Stopped;
        }));
        settle();
    }
    expectTabReachesAndShows(*view, cards());
    expectKeysScrollTheColumnAround(view->hostCard());
    expectListKeysMoveAmong(*view, eventRows());
}

TEST_F(ChildDashboardAccessibilityTest, ModelRowsAndEventsReadAsOneWithTheirLabelsAndLevels)
{
    // Gives the one model all the figures a row can read, so the expected name can be written out
    // whole: 6,700,000,000 bytes become 6.7 GB and 5ull << 30 becomes 5.00 GB.
    MonitorAPISnapshotResponse snapshot = parentSnapshot();
    snapshot.aiModels.front().runtime = QStringLiteral("Ollama");
    snapshot.aiModels.front().name = QStringLiteral("qwen3:8b");
    snapshot.aiModels.front().sizeBytes = 6'700'000'000;
    snapshot.aiModels.front().cpuUsage = 0.44;
    snapshot.aiModels.front().memoryBytes = 5ull << 30;
    parent.serve(snapshot, parentEvents());
    view->resize(1400, 1000);
    view->show();
    settle();
    connect();
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        // The same window is read in both languages one after the other, so the names must be made
        // again from the model when the setting changes.
        defaults->setValue(MonitorSettings::displayLanguageKey, QString::fromLatin1(language));
        settle();
        const test::AccessibleTree tree(*view);
        EXPECT_TRUE(tree.faults.isEmpty()) << tree.faults.join(u'\n').toStdString() << "\n"
                                           << tree.listing().toStdString();
        const bool english = QLatin1String(language) == QLatin1String("en");
        const QList<ChildModelRow*> rows = view->findChildren<ChildModelRow*>();
        ASSERT_EQ(rows.size(), 1);
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(rows.first());
        // The row is read as one item: name, base, size, CPU, memory and state all stand in its
        // own name, in that order, and it has no children that would repeat them.
        EXPECT_EQ(row->childCount(), 0);
        EXPECT_EQ(row->text(QAccessible::Name),
                  english ? QStringLiteral("qwen3:8b, Base: Ollama, Loaded size: 6.7 GB, CPU 44%, Memory 5.00 GB, Running")
                          : QStringLiteral("qwen3:8b、基盤: Ollama、読み込みサイズ: 6.7 GB、CPU 44%、メモリ 5.00 GB、稼働中"));
        const QList<ChildEventRow*> events = view->eventsPanel().rows();
        ASSERT_EQ(events.size(), 3);
        for (ChildEventRow* event : events) {
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(event);
            EXPECT_EQ(node->childCount(), 0);
            const QString separator = english ? QStringLiteral(", ") : QStringLiteral("、");
            // Only the start of the name is fixed, time and then level, such as "09:40:00, INFO"
            // in English; the rest is left open.
            EXPECT_TRUE(node->text(QAccessible::Name).startsWith(event->event().time + separator + event->event().level))
                << node->text(QAccessible::Name).toStdString();
        }
    }
}

// Forty-five events cost a round of the window no more Tab presses than three.
TEST_F(ChildDashboardAccessibilityTest, ARoundOfTheWindowMeetsTheEventListOnceHoweverLong)
{
    view->resize(1400, 1000);
    view->show();
    settle();
    connect();
    ASSERT_EQ(view->eventsPanel().rows().size(), 3);
    const QList<QWidget*> few = test::tabThrough(*view);
    printWalk("child, 3 events", few);
    parent.serve(parentSnapshot(), parentEvents(15), applications());
    runtime->refresh();
    // The runtime may not be loading simply because the poll has not begun, so the wait also asks
    // for the 45 events, which only the new answer can bring.
    ASSERT_TRUE(test::spinUntil([&] { return !runtime->isLoading() && runtime->events().size() == 45; }));
    settle();
    ASSERT_EQ(view->eventsPanel().rows().size(), 45);
    const QList<QWidget*> many = test::tabThrough(*view);
    // Nothing but the number of events differs between the two rounds, so equal lengths mean that
    // the 42 added events cost no presses.
    EXPECT_EQ(many.size(), few.size());
    const auto events = std::count_if(many.begin(), many.end() - 1,
                                      [](QWidget* w) { return qobject_cast<ChildEventRow*>(w) != nullptr; });
    EXPECT_EQ(events, 1);
    printWalk("child, 45 events", many);
}

// A tile that takes the focus is named by its title and its figures, the network's by which
// way each rate goes, in the display language, and anew when the figures change.
TEST_F(ChildDashboardAccessibilityTest, FigureTilesAndTheHostCardAreNamedByTheirFigures)
{
    view->resize(1400, 1000);
    view->show();
    settle();
    connect();
    // The tiles in the grid's order and then the host card, which is the order of the expected
    // lists below.
    const auto names = [&] {
        QStringList names;
        // The accessibility query takes a pointer to a non-const object, while the grid hands out
        // const tiles; the tile is only read.
        for (const ChildMetricTile* tile : view->metricsGrid().tiles())
            names << QAccessible::queryAccessibleInterface(const_cast<ChildMetricTile*>(tile))->text(QAccessible::Name);
        names << QAccessible::queryAccessibleInterface(&view->hostCard())->text(QAccessible::Name);
        return names;
    };
    // Each case changes one thing from the one before: first the language, then the CPU figure
    // from 0.28 to 0.61. A name that fails to follow can so be traced to one of the two.
    const struct {
        const char* language;
        double cpu;
        QStringList expected;
    } cases[] = {
        {"ja", 0.28,
         {QStringLiteral("CPU 28%、コア数 16"), QStringLiteral("メモリ 25%、8.00 GB / 32.00 GB"),
          QStringLiteral("ストレージ 25%、250.0 GB / 1.0 TB"), QStringLiteral("通信、送信 1.0 Mbps、受信 20.0 Mbps"),
          QStringLiteral("studio-parent、監視中、OS Debian GNU/Linux 12、CPU AMD Ryzen 9 7950X")}},
        {"en", 0.28,
         {QStringLiteral("CPU 28%, 16 cores"), QStringLiteral("Memory 25%, 8.00 GB / 32.00 GB"),
          QStringLiteral("Storage 25%, 250.0 GB / 1.0 TB"),
          QStringLiteral("Network, sent 1.0 Mbps, received 20.0 Mbps"),
          QStringLiteral("studio-parent, Monitoring, OS Debian GNU/Linux 12, CPU AMD Ryzen 9 7950X")}},
        {"en", 0.61,
         {QStringLiteral("CPU 61%, 16 cores"), QStringLiteral("Memory 25%, 8.00 GB / 32.00 GB"),
          QStringLiteral("Storage 25%, 250.0 GB / 1.0 TB"),
          QStringLiteral("Network, sent 1.0 Mbps, received 20.0 Mbps"),
          QStringLiteral("studio-parent, Monitoring, OS Debian GNU/Linux 12, CPU AMD Ryzen 9 7950X")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << c.cpu);
        MonitorAPISnapshotResponse snapshot = parentSnapshot();
        snapshot.metrics.cpuUsage = c.cpu;
        parent.serve(snapshot, parentEvents());
        MonitorSettings::setDisplayLanguageText(*defaults, QString::fromLatin1(c.language));
        runtime->refresh();
        // Waits for the figure itself to arrive, since the loading flag alone does not tell which
        // answer the runtime holds.
        ASSERT_TRUE(test::spinUntil([&] { return !runtime->isLoading() && runtime->snapshot() && runtime->snapshot()->metrics.cpuUsage == c.cpu; }));
        settle();
        EXPECT_EQ(names(), c.expected);
    }
}

// Space on "Connect and read" leaves the focus on it, through the poll and after; what the poll
// came to is announced once, in the display language: again when the person asks again, not
// when a poll nobody asked for comes to the same.
TEST_F(ChildDashboardAccessibilityTest, ConnectKeepsTheFocusAndAnnouncesEachOutcomeOnce)
{
    showActive();
    ChildConnectionPanel& panel = view->connectionPanel();
    Announcer& announcer = panel.announcer();
    QStringList announced;
    // Collects each announcement in order, so the test can see one that is said twice as well as
    // one that is missing.
    QObject::connect(&announcer, &Announcer::announced, [&](const QString& text) { announced << text; });
    QAccessibleInterface* announcerNode = QAccessible::queryAccessibleInterface(&announcer);
    ASSERT_NE(announcerNode, nullptr);
    EXPECT_EQ(announcerNode->role(), QAccessible::Notification);

    // Nothing listens on port 1 of this machine.
    const QString refused = QStringLiteral("127.0.0.1:1");
    // Two addresses, one that refuses and one that answers, each in both languages. The expected
    // texts are whole announcements, so a failure is announced with its reason and a success with
    // the name of the host.
    const struct {
        const char* language;
        QString address;
        const char16_t* outcome;
    } cases[] = {
        {"ja", refused, u"通信エラー（1）: 接続が拒否されました"},
        {"en", refused, u"Network error (1): Connection refused"},
        {"ja", parent.address(), u"studio-parentに接続しました"},
        {"en", parent.address(), u"Connected to studio-parent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << c.address.toStdString());
        // Ends the connection of the case before, so each case starts from the same state, in
        // which the disconnect button is not a stop between the field and the connect button.
        runtime->disconnectFrom(QString());
        MonitorSettings::setDisplayLanguageText(*defaults, QString::fromLatin1(c.language));
        QLineEdit& field = panel.addressField();
        field.setFocus(Qt::TabFocusReason);
        // From the second case on the field holds an earlier address; with all of it selected, the
        // first typed character replaces it.
        field.selectAll();
        for (const QChar ch : c.address) {
            QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(&field, &typed);
        }
        settle();
        // Forgets whatever was said while the connection ended and the address was typed, so that
        // only the outcome of the poll is counted.
        announced.clear();
        // Tab from the field (the disconnect button has nothing to end), and Space.
        press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), &panel.connectButton());
        // Sends the press and the release, as a button clicks when Space is let go. Waiting for
        // the announcement as well as the end of loading keeps the check from running before the
        // poll has started.
        const auto space = [&] {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QApplication::sendEvent(QApplication::focusWidget(), &down);
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QApplication::sendEvent(QApplication::focusWidget(), &up);
            ASSERT_TRUE(test::spinUntil([&] { return !runtime->isLoading() && !announced.isEmpty(); }, 10s));
            settle();
        };
        space();
        EXPECT_EQ(QApplication::focusWidget(), &panel.connectButton());
        EXPECT_EQ(announced, QStringList{QString::fromUtf16(c.outcome)});
        // The node keeps the last announcement as its name, so a reader that looks there later
        // finds the same text that was announced.
        EXPECT_EQ(announcerNode->text(QAccessible::Name), QString::fromUtf16(c.outcome));

        // A poll nobody asked for comes to the same: nothing new to say.
        const int polls = int(parent.requestLines().size());
        runtime->refresh();
        ASSERT_TRUE(test::spinUntil([&] { return !runtime->isLoading(); }, 10s));
        settle();
        if (c.address == parent.address()) {
            EXPECT_GT(parent.requestLines().size(), polls);
        }
        // The list was not cleared before the refresh, so it must still hold just the one
        // announcement from the key press.
        EXPECT_EQ(announced.size(), 1);

        // Asked again, the same outcome is said again.
        announced.clear();
        space();
        EXPECT_EQ(announced, QStringList{QString::fromUtf16(c.outcome)});
        EXPECT_EQ(QApplication::focusWidget(), &panel.connectButton());
    }
}

// While its poll runs, the connect button keeps the focus and is read and drawn as disabled;
// no key presses it.
TEST_F(ChildDashboardAccessibilityTest, ConnectKeepsTheFocusWhileItsPollRunsAndCannotBePressed)
{
    parent.stayQuiet(true);
    showActive();
    ChildConnectionPanel& panel = view->connectionPanel();
    QLineEdit& field = panel.addressField();
    for (const QChar c : parent.address()) {
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&field, &typed);
    }
    settle();
    ChildStyledButton& connectButton = panel.connectButton();
    connectButton.setFocus(Qt::TabFocusReason);
    int requests = 0;
    // Counts the panel's signal and not the polls themselves, so a second press would be noticed
    // even if the runtime ignored it while loading.
    QObject::connect(&panel, &ChildConnectionPanel::connectRequested, [&] { ++requests; });
    press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return runtime->isLoading(); }));
    settle();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(QApplication::focusWidget(), &connectButton);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&connectButton);
    // Qt moves the focus away from a widget that is disabled, so during the poll the button must
    // tell readers that it is disabled while it still holds the focus. Both states have to be
    // reported together.
    EXPECT_TRUE(node->state().disabled);
    EXPECT_TRUE(node->state().focused);
    EXPECT_EQ(node->text(QAccessible::Name), text(u"接続中…"));
    // The button is drawn faded as well, so what is seen agrees with what a reader says.
    EXPECT_DOUBLE_EQ(connectButton.currentOpacity(), 0.42);
    // Neither key, nor a reader's press action, starts another poll.
    press(Qt::Key_Return);
    press(Qt::Key_Space);
    // A reader's press does not go through the key handling, so it has to be turned away
    // separately.
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(requests, 1);
    // Tab leaves it, and then it is disabled, off the path.
    press(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), &connectButton);
    // Once the focus has moved on there is nothing left to lose, so the button becomes really
    // disabled, and the path, asked for anew, no longer holds it.
    EXPECT_FALSE(connectButton.isEnabled());
    EXPECT_FALSE(DashboardAccessibility::keyboardPath(*view).contains(&connectButton));
}

TEST_F(ChildDashboardAccessibilityTest, NamesFollowTheDisplayLanguageAtOnce)
{
    view->resize(1400, 1000);
    view->show();
    settle();
    connect();
    // The figures are already on the screen when the language changes, and no refresh follows, so
    // the names have to be made again from the snapshot the window already has.
    MonitorSettings::setDisplayLanguageText(*defaults, QStringLiteral("en"));
    settle();
    const test::AccessibleTree tree(*view);
    for (const test::AccessibleNode* n : tree.shown())
        EXPECT_FALSE(hasJapanese(n->node->text(QAccessible::Name))) << n->path.toStdString();
}

}  // namespace
}  // namespace tarvel
