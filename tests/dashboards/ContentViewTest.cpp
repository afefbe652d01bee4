/*
 * Exercises the parent dashboard by building a real ContentView over a local monitor, driving it
 * by width, signals and settings, and reading back its widgets, texts and pixels. The fixture owns
 * the monitor and the settings store, and makeView hands a view pointers to both, so the view
 * never owns its data. Most of the view tests go through showAt, which must see the first
 * automatic window sizing finish before it applies a width of its own. Updates reach the view
 * through the event loop, so the tests wait for a condition or let events drain before they count
 * signals. A few tests need no view and check static calculations, or the header, summary and row
 * widgets, on their own.
 */
#include "app/dashboards/parent/ContentView.h"

#include "app/core/MonitorSettings.h"
#include "app/core/texts/TarvelLanguage.h"
#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/parent/DashboardHeader.h"
#include "app/dashboards/parent/FooterView.h"
#include "app/dashboards/kit/EmbossedShadowEffect.h"
#include "app/dashboards/kit/EmbossedSurfaceWidget.h"
#include "app/dashboards/kit/HeaderPill.h"
#include "app/dashboards/kit/InitialWindowFrameConfigurator.h"
#include "app/dashboards/parent/MachinePicker.h"
#include "app/dashboards/parent/MachineRow.h"
#include "app/dashboards/parent/MachineSidebar.h"
#include "app/dashboards/parent/StatusSummary.h"
#include "app/link/MonitorSessionLeaseManager.h"
#include "tests/dashboards/WidgetTestSupport.h"
#include "tests/support/LocalMonitorFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QHash>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

#include <functional>

namespace tarvel {
namespace {

using test::widgetApplication;

const QString dash = QStringLiteral("\u2014");

// How often a signal has been emitted since the counter was made.
struct SignalCounter {
    template <typename Sender, typename Signal>
    SignalCounter(Sender* sender, Signal signal)
    {
        // The lambda takes no arguments, so signals with any parameter list can be counted. Using
        // context as the receiver ties the connection to the counter: when the counter goes out of
        // scope, the connection goes too and the captured this is not used afterwards.
        QObject::connect(sender, signal, &context, [this] { ++emitted; });
    }
    int count() const { return emitted; }
    // A QObject cannot be copied, so neither can the counter, which keeps the captured this
    // pointing at the one that is read.
    QObject context;
    int emitted = 0;
};

class ContentViewTest : public test::LocalMonitorFixture {
protected:
    void SetUp() override
    {
        // Comes before the base set-up and before the monitor, so the application is there ahead
        // of anything that may rely on it.
        widgetApplication();
        LocalMonitorFixture::SetUp();
        monitor = makeMonitor();
    }

    // The two sources between the monitor and the settings are left null, so the view has to work
    // without them. The raw monitor pointer stays valid until the fixture ends unless a test
    // resets the monitor itself.
    std::unique_ptr<ContentView> makeView()
    {
        return std::make_unique<ContentView>(ContentViewSources{monitor.get(), nullptr, nullptr, defaults.get()});
    }

    // Shows the view at a width and lets the layouts settle; the first show sizes the view
    // to the screen, so the width is set after that.
    static void showAt(ContentView& view, int width, int height = 900)
    {
        view.show();
        // ASSERT needs a function returning void, and a failure here leaves only this helper; the
        // calling test goes on to its own checks.
        ASSERT_TRUE(test::spinUntil([&] { return view.windowConfigurator().hasConfiguredWindow(); }));
        view.resize(width, height);
        test::settle();
    }

    // Owned here and not by the view. A view made in a test body is destroyed before this member,
    // and one test resets it early to see how a view copes.
    std::unique_ptr<LocalMonitor> monitor;
};

TEST(ContentViewArrangement, ChosenByWidth)
{
    // Both limits belong to the wider side: 1450 is already wide and 900 already medium. The
    // fractional widths show that nothing is rounded up first, since 1449.5 stays medium and 899.9
    // stays compact.
    const struct {
        double width;
        ContentView::Arrangement expected;
    } cases[] = {
        {1600, ContentView::Arrangement::wide},    {1450, ContentView::Arrangement::wide},
        {1449.5, ContentView::Arrangement::medium}, {900, ContentView::Arrangement::medium},
        {899.9, ContentView::Arrangement::compact}, {899, ContentView::Arrangement::compact},
        {0, ContentView::Arrangement::compact},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentView::arrangementFor(c.width), c.expected) << c.width;
}

TEST_F(ContentViewTest, ArrangementFollowsLiveResizingAndKeepsTheSections)
{
    auto view = makeView();
    showAt(*view, 1450);
    // Found once, in the first step, and then followed through the others. It is recognised by its
    // width of 320, which is why the list of steps has to begin with a wide arrangement.
    QWidget* events = nullptr;
    QList<QWidget*> sections;
    // The steps go down across both limits a pixel at a time, then jump straight from compact to
    // wide and back, so the medium arrangement is also skipped in both directions.
    const struct {
        int width;
        ContentView::Arrangement arrangement;
        bool sidebar;
    } steps[] = {
        {1450, ContentView::Arrangement::wide, true},     {1449, ContentView::Arrangement::medium, true},
        {900, ContentView::Arrangement::medium, true},    {899, ContentView::Arrangement::compact, false},
        {1600, ContentView::Arrangement::wide, true},     {700, ContentView::Arrangement::compact, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.width);
        showAt(*view, step.width);
        EXPECT_EQ(view->arrangement(), step.arrangement);
        // isVisibleTo asks whether the widget would show if the view did, so the answer depends on
        // the arrangement and not on the state of the window.
        EXPECT_EQ(view->machineSidebar().isVisibleTo(view.get()), step.sidebar);
        EXPECT_EQ(view->machinePicker().isVisibleTo(view.get()), !step.sidebar) << "the picker replaces the sidebar";
        EXPECT_TRUE(view->header().isVisibleTo(view.get()));
        // The placed sections are the same widgets in every arrangement.
        QList<QWidget*> now;
        for (QWidget* child : view->findChildren<QWidget*>())
            if (child->objectName().startsWith(QStringLiteral("section:")))
                now.append(child);
        // The count and the membership test below work together: five sections now, each among the
        // five seen first, means that none was replaced or added.
        EXPECT_EQ(now.size(), 5);
        if (sections.isEmpty())
            sections = now;
        for (QWidget* section : now) {
            EXPECT_TRUE(sections.contains(section));
            EXPECT_TRUE(section->isVisibleTo(view.get()));
            // The view, or the page beneath a section, paints the shadows: effects inside
            // effects paint unreliably, so no shadow effect is left switched on.
            if (auto* surface = qobject_cast<EmbossedSurfaceWidget*>(section)) {
                EXPECT_FALSE(surface->castsShadow());
            }
            for (const EmbossedShadowEffect* effect : section->findChildren<EmbossedShadowEffect*>())
                EXPECT_FALSE(effect->isEnabled()) << section->objectName().toStdString();
        }
        if (!events) {
            for (QWidget* section : now)
                if (section->width() == 320)
                    events = section;
        }
        ASSERT_NE(events, nullptr) << "the wide arrangement gives the events 320";
        if (step.arrangement == ContentView::Arrangement::wide) {
            EXPECT_EQ(events->width(), 320);
            EXPECT_EQ(view->machineSidebar().width(), 300);
        } else {
            // Outside the wide arrangement the events leave their fixed column: they get more
            // width than 320 and must keep a height of at least 420.
            EXPECT_GE(events->height(), 420);
            EXPECT_GT(events->width(), 320);
        }
    }
}

TEST_F(ContentViewTest, AResizeWithinAnArrangementKeepsItsWidgetTree)
{
    auto view = makeView();
    // Looks only at direct children, so a widget of the same name deeper in the tree cannot be
    // taken for the root of the arrangement.
    const auto root = [&] { return view->findChild<QWidget*>(QStringLiteral("arrangement"), Qt::FindDirectChildrenOnly); };
    // Each range runs from the widest to a narrow width of one arrangement without crossing a
    // limit.
    const struct {
        int from;
        int to;
    } ranges[] = {{1600, 1450}, {1449, 900}, {899, 600}};
    for (const auto& range : ranges) {
        SCOPED_TRACE(range.from);
        showAt(*view, range.from);
        // A QPointer turns null when its widget is deleted, so a new root that happens to get the
        // old address cannot pass for the old one in the comparison below.
        const QPointer<QWidget> built = root();
        ASSERT_TRUE(built);
        const ContentView::Arrangement arrangement = view->arrangement();
        for (int width = range.from; width >= range.to; width -= 50) {
            showAt(*view, width);
            ASSERT_EQ(view->arrangement(), arrangement);
        }
        // Steps of 50 do not always land on the end of a range: from 1449 the last one is 949, and
        // from 899 it is 649. This call makes sure that 900 and 600 are tried as well.
        showAt(*view, range.to);
        EXPECT_EQ(root(), built.data()) << "rebuilt within one arrangement";
        EXPECT_EQ(built->size(), view->size()) << "the tree follows the width";
    }
}

// A change of arrangement lays the same widgets out anew: nothing is made, deleted or moved
// to another parent (which would drop every cache beneath it and the keyboard focus).
TEST_F(ContentViewTest, AnArrangementChangeMovesNoWidgetAndKeepsTheKeyboardFocus)
{
    auto view = makeView();
    showAt(*view, 1600);
    view->activateWindow();
    // QApplication::focusWidget reports a widget only within the active window, so the view is
    // made active explicitly before the focus is set and compared.
    QApplication::setActiveWindow(view.get());
    // The parents are recorded once, before any change, and each step is compared with that first
    // record and not with the step before it.
    QHash<QWidget*, QWidget*> parents;
    QList<QPointer<QWidget>> widgets;
    for (QWidget* widget : view->findChildren<QWidget*>()) {
        parents.insert(widget, widget->parentWidget());
        widgets << widget;
    }
    const auto* metrics = view->findChild<QWidget*>(QStringLiteral("section:metricsGrid"));
    ASSERT_NE(metrics, nullptr);
    QWidget* card = nullptr;
    // Takes the first keyboard stop that lies inside the metrics grid. Any stop in there would do,
    // as the test only needs a focused widget deep within a section that gets laid out anew.
    for (QWidget* stop : DashboardAccessibility::keyboardPath(*view))
        if (!card && metrics->isAncestorOf(stop))
            card = stop;
    ASSERT_NE(card, nullptr);
    card->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), card);

    // Starting from wide at 1600, the six steps cover every change between two arrangements in
    // both directions: wide to medium, medium to compact, compact to wide, wide to compact,
    // compact to medium and medium to wide.
    const struct {
        int width;
        ContentView::Arrangement arrangement;
    } steps[] = {{1449, ContentView::Arrangement::medium}, {899, ContentView::Arrangement::compact},
                 {1600, ContentView::Arrangement::wide},   {700, ContentView::Arrangement::compact},
                 {1200, ContentView::Arrangement::medium}, {1450, ContentView::Arrangement::wide}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.width);
        showAt(*view, step.width);
        ASSERT_EQ(view->arrangement(), step.arrangement);
        // An equal count alone would miss one widget deleted and another made in its place; the
        // null check on each QPointer below catches that case.
        EXPECT_EQ(view->findChildren<QWidget*>().size(), parents.size()) << "widgets made or deleted";
        for (const QPointer<QWidget>& widget : widgets) {
            ASSERT_TRUE(widget) << "a widget was deleted";
            EXPECT_EQ(widget->parentWidget(), parents.value(widget)) << widget->metaObject()->className();
        }
        EXPECT_EQ(QApplication::focusWidget(), card);
        EXPECT_TRUE(card->isVisible());
    }
}

TEST_F(ContentViewTest, FooterKeepsItsSixCellsInsideItselfWhenItsGridWraps)
{
    auto view = makeView();
    // 1600: one row; 910 and 900: the medium page, where the grid no longer fits six
    // columns; 850: the compact page.
    for (const int width : {1600, 910, 900, 850}) {
        SCOPED_TRACE(width);
        showAt(*view, width, 1000);
        auto* footer = view->findChild<FooterView*>();
        ASSERT_NE(footer, nullptr);
        QLayout* grid = footer->content()->layout();
        ASSERT_EQ(grid->count(), 6);
        // The cells must stay 11 pixels clear of the footer's edge on every side, so a second row
        // that the footer has not grown for fails here instead of being cut off unnoticed.
        const QRect inside = footer->rect().marginsRemoved(QMargins(11, 11, 11, 11));
        int rows = 0;
        // No cell inside the inset can have a top of -1, so the first cell always starts row one.
        int lastTop = -1;
        for (int i = 0; i < grid->count(); ++i) {
            QWidget* cell = grid->itemAt(i)->widget();
            ASSERT_TRUE(cell->isVisibleTo(footer)) << "cell " << i;
            // The cells sit in the footer's content widget, so their position is mapped into the
            // footer's own coordinates before it is compared with the inset rectangle.
            const QRect placed(cell->mapTo(footer, QPoint(0, 0)), cell->size());
            EXPECT_GT(placed.height(), 0) << "cell " << i;
            EXPECT_TRUE(inside.contains(placed)) << "cell " << i << " at " << placed.y() << "+" << placed.height()
                                                 << " in a footer " << footer->height() << " high";
            // Rows are counted by changes of the top edge from one grid item to the next. That
            // works because the cells of a row share one top and the items come row by row.
            if (placed.top() != lastTop) {
                ++rows;
                lastTop = placed.top();
            }
        }
        EXPECT_EQ(rows, width == 1600 ? 1 : 2);
    }
}

TEST_F(ContentViewTest, MetricsShowDashesWhenUnavailableAndKeepTheirDetails)
{
    LocalMonitorSnapshot s = LocalMonitorSnapshot::placeholder(host, TarvelLocalization(*defaults), clock.now());
    // The snapshot carries full figures but is marked unavailable, so the dashes must come from
    // the flag and not from missing numbers.
    s.isAvailable = false;
    s.cpuUsage = 0.5;
    s.cpuCount = 8;
    s.memoryUsedBytes = 1ull << 30;
    s.memoryTotalBytes = 4ull << 30;
    s.storageUsedBytes = 250'000'000'000ull;
    s.storageTotalBytes = 500'000'000'000ull;
    s.uploadBytesPerSecond = 1000;
    s.downloadBytesPerSecond = 2000;
    s.cpuHistory = {0.1, 0.2};
    const TarvelLocalization text(*defaults);
    auto metrics = ContentView::metrics(s, text);
    // Stops the test before the indexing below if an entry is missing.
    ASSERT_EQ(metrics.size(), 4u);
    const char* icons[] = {"cpu", "memorychip", "internaldrive", "network"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(metrics[i].icon, QString::fromLatin1(icons[i]));
        // Compares only the end of the value, since the network value puts an arrow in front of
        // the dash.
        EXPECT_TRUE(metrics[i].value.endsWith(dash)) << metrics[i].value.toStdString();
    }
    EXPECT_EQ(metrics[0].detail, text.localizedFormat(QStringLiteral("コア数: %@"), {QStringLiteral("8")}));
    // Memory is counted in units of 2^30 bytes with two decimals, so 4 << 30 reads 4.00 GB.
    // Storage on the next line is counted in units of 10^9 with one decimal, so 250,000,000,000
    // bytes read 250.0 GB.
    EXPECT_EQ(metrics[1].detail, QStringLiteral("1.00 GB / 4.00 GB"));
    EXPECT_EQ(metrics[2].detail, QStringLiteral("250.0 GB / 500.0 GB"));
    EXPECT_EQ(metrics[3].value, QStringLiteral("↑ ") + dash);
    // The network entry has no fixed capacity to show, so its detail, the download rate, becomes a
    // dash along with its value. The other three keep their details.
    EXPECT_EQ(metrics[3].detail, QStringLiteral("↓ ") + dash);
    // The chart history is passed on even while the snapshot is unavailable.
    EXPECT_EQ(metrics[0].values, s.cpuHistory);

    s.isAvailable = true;
    // A total of zero cannot serve as a divisor, so the memory share has to be handled on its own
    // while the rest of the snapshot is valid.
    s.memoryTotalBytes = 0;
    metrics = ContentView::metrics(s, text);
    EXPECT_EQ(metrics[0].value, QStringLiteral("50%"));
    EXPECT_EQ(metrics[1].value, QStringLiteral("0%")) << "a memory total of 0 reads 0%";
    // Rates come in as bytes and are shown as bits: 1000 bytes per second times 8 is 8.0 Kbps, and
    // 2000 bytes per second is 16.0 Kbps.
    EXPECT_EQ(metrics[3].value, QStringLiteral("↑ 8.0 Kbps"));
    EXPECT_EQ(metrics[3].detail, QStringLiteral("↓ 16.0 Kbps"));
}

TEST_F(ContentViewTest, ContentIsTheSameWhateverMachineIsSelected)
{
    host.prettyName = QStringLiteral("studio");
    monitor->start();
    // Waits for a real measurement, so that the values compared before and after the selection are
    // not merely those of a placeholder.
    ASSERT_TRUE(test::spinUntil([&] { return monitor->snapshot().isAvailable; }));
    auto view = makeView();
    showAt(*view, 1500);
    const auto metrics = view->metrics();
    const Machine machine = view->localMachine();
    const QString session = view->header().sessionText();
    SignalCounter selected(view.get(), &ContentView::selectedMachineIDChanged);
    // An identifier that matches no row is accepted and announced once. It leaves the single local
    // row unselected, while the figures still describe the local machine.
    view->setSelectedMachineID(QStringLiteral("elsewhere"));
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(view->metrics(), metrics);
    EXPECT_EQ(view->localMachine(), machine);
    EXPECT_EQ(view->header().sessionText(), session);
    ASSERT_EQ(view->machineSidebar().rows().size(), 1u);
    EXPECT_FALSE(view->machineSidebar().rows()[0]->isSelected());
    EXPECT_EQ(machine.name, monitor->snapshot().hostName);
    EXPECT_EQ(machine.id, QStringLiteral("local-host"));
    EXPECT_EQ(machine.icon, QStringLiteral("desktopcomputer"));
    EXPECT_EQ(machine.state, MachineState::online);
    EXPECT_EQ(machine.address, text(u"このMac（ローカル）"));

    // Clicking the row selects the local machine again.
    view->machineSidebar().rows()[0]->click();
    EXPECT_EQ(view->selectedMachineID(), QStringLiteral("local-host"));
    EXPECT_TRUE(view->machineSidebar().rows()[0]->isSelected());
    monitor->stop();
}

TEST_F(ContentViewTest, RefreshAsksTheMonitorAndIsHarmlessOnceItHasGone)
{
    auto view = makeView();
    showAt(*view, 1500);
    SignalCounter changed(view.get(), &ContentView::contentChanged);
    ASSERT_FALSE(monitor->snapshot().isAvailable);
    view->refreshMeasurements();
    ASSERT_TRUE(test::spinUntil([&] { return monitor->snapshot().isAvailable && changed.count() >= 1; }));
    // Lets updates still under way finish, so that they are not counted with the three signals
    // below.
    test::settle();

    // What one pass publishes together is answered once.
    const int before = changed.count();
    // The three signals only mark the view as needing an update, and the one contentChanged
    // follows when events are processed. Answering each signal directly would refresh the
    // dashboard three times for one pass.
    emit monitor->snapshotChanged();
    emit monitor->eventsChanged();
    emit monitor->periodHealthChanged();
    EXPECT_EQ(changed.count(), before) << "answered when control returns to the event loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), before + 1);
    EXPECT_TRUE(view->header().isSingleRow());

    // The view outlives its monitor here. Asking for a refresh must then do nothing harmful, and
    // the snapshot falls back to one that is not available.
    monitor.reset();
    view->refreshMeasurements();
    EXPECT_FALSE(view->snapshot().isAvailable) << "without a monitor the placeholder is shown";
}

TEST_F(ContentViewTest, AHiddenOrMinimisedDashboardTakesNoUpdatesAndCatchesUpWhenShown)
{
    auto view = makeView();
    SignalCounter changed(view.get(), &ContentView::contentChanged);
    monitor->start();
    pass(*monitor);
    test::settle();
    EXPECT_EQ(changed.count(), 0) << "never shown";

    // Shown: the held update runs before the first paint, without waiting for a new pass.
    view->show();
    // Checked without processing events in between, so the held update has to run within show()
    // itself.
    EXPECT_EQ(changed.count(), 1);
    pass(*monitor);
    ASSERT_TRUE(test::spinUntil([&] { return changed.count() == 2; }));

    // Each way of concealing the view is paired with the call that undoes it, and both must behave
    // alike.
    const struct {
        const char* how;
        std::function<void()> conceal;
        std::function<void()> reveal;
    } cases[] = {
        {"minimised", [&] { view->showMinimized(); }, [&] { view->showNormal(); }},
        {"hidden", [&] { view->hide(); }, [&] { view->show(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        c.conceal();
        // Delivers the change of window state first, so that the starting count is taken when the
        // view already knows it is concealed.
        QCoreApplication::processEvents();
        const int before = changed.count();
        pass(*monitor);
        pass(*monitor);
        test::settle();
        EXPECT_EQ(changed.count(), before);
        c.reveal();
        QCoreApplication::processEvents();
        EXPECT_EQ(changed.count(), before + 1) << "one update catches up with both passes";
    }
    monitor->stop();
}

TEST_F(ContentViewTest, AnUpdateWhoseSizesStayTheSameLaysNothingOutAndRepaintsOnlyWhatChanged)
{
    auto view = makeView();
    showAt(*view, 1600, 1000);
    // These passes fill the figures and rates before anything is counted. The ticks give 30 / (30
    // + 70) = 30 %, and repeating the same byte counts keeps the rates level.
    for (int i = 0; i < 3; ++i) {
        metrics->addTicks(30, 70);
        metrics->addBytes(200'000, 20'000);
        pass(*monitor);
    }
    test::settle();

    // Installed on the application object, this filter sees the events of all widgets in the
    // thread. Painted objects are kept in a set, so one that paints twice counts once, and
    // returning false lets each event go on to its receiver.
    struct Counter : QObject {
        int layouts = 0;
        QSet<QObject*> painted;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::LayoutRequest)
                ++layouts;
            if (event->type() == QEvent::Paint)
                painted.insert(watched);
            return false;
        }
    } counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    // New figures of the same widths: 30 % becomes 40 %; the rates stay as they were.
    metrics->addTicks(40, 60);
    metrics->addBytes(200'000, 20'000);
    pass(*monitor);
    test::settle();
    QCoreApplication::instance()->removeEventFilter(&counter);
    // A layout request would mean that some widget reported a new size hint, though the new text
    // needs no more room than the old.
    EXPECT_EQ(counter.layouts, 0);
    const int widgets = int(view->findChildren<QWidget*>().size());
    // The limit is a quarter of all widgets below the view, so the test allows for the changed
    // parts and what overlaps them but fails if the whole dashboard repaints.
    EXPECT_LT(int(counter.painted.size()), widgets / 4)
        << counter.painted.size() << " of " << widgets << " widgets repainted";
}

TEST_F(ContentViewTest, WhatARefreshRepaintsLooksAsEveryLayerPaintedThereInEachArrangement)
{
    auto view = makeView();
    for (const int width : {1600, 1000, 800}) {
        SCOPED_TRACE(width);
        showAt(*view, width, 1000);
        for (int i = 0; i < 3; ++i) {
            // The load rises with each pass, 30, 40 and then 50 percent, so the charts hold a
            // slope and not a flat line.
            metrics->addTicks(30 + 10 * i, 70 - 10 * i);
            metrics->addBytes(200'000, 20'000);
            pass(*monitor);
        }
        test::settle();
        // Where a refresh repaints: each figure, chart and gauge; and near each corner of each
        // surface, where its rounded edge lets what lies beneath show through.
        QList<QRect> parts;
        for (const QWidget* widget : view->findChildren<QWidget*>()) {
            if (!widget->isVisible() || widget->size().isEmpty())
                continue;
            // Everything is mapped into the view's coordinates, because the parts are later
            // rendered from the view and not from the widget they belong to.
            const QRect shown(widget->mapTo(view.get(), QPoint(0, 0)), widget->size());
            if (widget->children().isEmpty())
                parts.append(shown & view->rect());
            if (qobject_cast<const EmbossedSurfaceWidget*>(widget)) {
                // The squares are 10 by 10 and lie 2 pixels inside the surface. QRect corners name
                // the last pixel within, so taking 9 from the right or bottom corner makes a
                // square end exactly on that edge.
                const QRect inner = shown.adjusted(2, 2, -2, -2);
                for (const QPoint corner : {inner.topLeft(), inner.topRight() - QPoint(9, 0),
                                            inner.bottomLeft() - QPoint(0, 9), inner.bottomRight() - QPoint(9, 9)})
                    parts.append(QRect(corner, QSize(10, 10)) & view->rect());
            }
        }
        // Intersecting with the view gives an empty rectangle for anything outside it, and an
        // empty part has no image to compare.
        parts.removeAll(QRect());
        // Guards against passing with hardly anything to compare, should the search above find few
        // widgets.
        ASSERT_GT(parts.size(), 40);
        // Shown, the opaque surfaces leave out what their cards cover; hidden, every layer
        // paints its whole part (the view keeps its geometry).
        const auto painted = [&](const QRect& part) {
            QImage image(part.size(), QImage::Format_RGB32);
            // The same black ground for both renderings means that a pixel left unpainted in only
            // one of them shows up as a difference, unless it would be black anyway.
            image.fill(Qt::black);
            view->render(&image, QPoint(), QRegion(part));
            return image;
        };
        QList<QImage> whileShown;
        // All parts are taken while the view is visible, before hide() below changes how the
        // layers paint. The second rendering is then compared with these by index.
        for (const QRect& part : parts)
            whileShown.append(painted(part));
        view->hide();
        int differing = 0;
        for (qsizetype i = 0; i < parts.size(); ++i)
            differing += painted(parts[i]) != whileShown[i] ? 1 : 0;
        EXPECT_EQ(differing, 0) << "of " << parts.size() << " parts";
    }
}

TEST_F(ContentViewTest, SettingsAreRequestedBySignal)
{
    auto view = makeView();
    SignalCounter requested(view.get(), &ContentView::settingsRequested);
    for (const int width : {1600, 700}) {
        showAt(*view, width);
        // The search also returns buttons that are not visible, so visibility and the accessible
        // name pick out the one that belongs to the current form of the header.
        for (QAbstractButton* button : view->header().findChildren<QAbstractButton*>())
            if (button->isVisibleTo(&view->header()) && button->accessibleName() == text(u"設定"))
                button->click();
    }
    EXPECT_EQ(requested.count(), 2) << "one visible settings button in each header form";
}

TEST_F(ContentViewTest, FollowsTheDisplayLanguage)
{
    defaults->setValue(MonitorSettings::displayLanguageKey, QStringLiteral("ja"));
    auto view = makeView();
    showAt(*view, 1500);
    // Collects the texts afresh on each call, so it reads the labels as they are at that moment
    // and also works if labels are replaced.
    const auto labels = [&] {
        QStringList texts;
        for (QLabel* label : view->findChildren<QLabel*>())
            texts << label->text();
        return texts;
    };
    EXPECT_TRUE(labels().contains(QStringLiteral("マシン一覧")));
    // The Japanese text is not the source string used as the key for this address, so even
    // Japanese goes through a lookup and does not simply show the key.
    EXPECT_EQ(view->localMachine().address, QStringLiteral("このコンピューター（ローカル）"));
    defaults->setValue(MonitorSettings::displayLanguageKey, QStringLiteral("en"));
    EXPECT_TRUE(test::spinUntil([&] { return labels().contains(QStringLiteral("Machines")); }));
    EXPECT_FALSE(labels().contains(QStringLiteral("マシン一覧")));
    EXPECT_EQ(view->localMachine().address, QStringLiteral("This Computer (local)"));
}

TEST_F(ContentViewTest, HeaderShowsSessionsAndFoldsIntoTwoRowsWhenNarrow)
{
    MonitorSettings::setSessionLimit(*defaults, 3);
    DashboardHeader header{TarvelLocalization(*defaults)};
    header.setValues(QStringLiteral("studio"), 2, 3);
    // The call to format supplies only the number in use, and the replace puts the limit into the
    // placeholder that remains, so 2 comes before 3.
    EXPECT_EQ(header.sessionText(), format(u"利用中の子機 %@ / %@", QStringLiteral("2")).replace(
                                        QStringLiteral("%@"), QStringLiteral("3")));
    EXPECT_EQ(header.sessionAccessibleValue(),
              TarvelLocalization(*defaults).localizedFormat(QStringLiteral("%@台、上限%@台"),
                                                            {QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(header.sessionAccessibleName(), text(u"利用中の子機"));

    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    // Adding the header to the layout makes the holder its parent, although the header is a local
    // variable. That has to be undone at the end of the test.
    layout->addWidget(&header);
    const auto settingsTextShown = [&] {
        for (HeaderPill* pill : header.findChildren<HeaderPill*>())
            if (pill->isVisibleTo(&header) && pill->title() == text(u"設定"))
                return true;
        return false;
    };
    holder.resize(1500, 200);
    holder.show();
    test::settle();
    EXPECT_TRUE(header.isSingleRow());
    EXPECT_TRUE(settingsTextShown());
    // Taken before the holder is narrowed, as the measure the height of the two-row form must
    // exceed.
    const int singleHeight = header.height();
    holder.resize(700, 200);
    test::settle();
    EXPECT_FALSE(header.isSingleRow());
    EXPECT_FALSE(settingsTextShown()) << "the two-row header shows bare symbols";
    EXPECT_GT(header.heightForWidth(700), singleHeight);

    // The menu's only entry names the host; choosing it changes nothing.
    ASSERT_EQ(header.machineMenu().actions().size(), 1);
    EXPECT_EQ(header.machineMenu().actions()[0]->text(), QStringLiteral("studio"));
    SignalCounter refresh(&header, &DashboardHeader::refreshRequested);
    SignalCounter settings(&header, &DashboardHeader::settingsRequested);
    header.machineMenu().actions()[0]->trigger();
    EXPECT_EQ(refresh.count() + settings.count(), 0);
    // Leaving the layout does not change the parent, so both calls are needed. The holder is
    // declared after the header and destroyed before it, and a holder that was still the parent
    // would delete a header living on the stack.
    layout->removeWidget(&header);
    header.setParent(nullptr);
}

// The header shows the limit the server admits by, not the stored number.
TEST_F(ContentViewTest, HeaderShowsTheSessionLimitTheServerAdmits)
{
    const std::unique_ptr<ContentView> view = makeView();
    showAt(*view, 1500);
    // Each limit differs from the one before, so the header must have changed to match.
    struct {
        QVariant stored;
        int admitted;
    } const cases[] = {{2, 2}, {7, 3}, {0, 1}, {QStringLiteral("many"), 3}, {-4, 1}};
    for (const auto& c : cases) {
        defaults->setValue(MonitorSettings::sessionLimitKey, c.stored);
        // The admitted limit stays between 1 and 3: 7 is cut to 3, while 0 and -4 are raised to 1.
        // A stored value that is no number counts as 3.
        EXPECT_EQ(MonitorSessionLeaseManager::sessionLimit(*defaults), c.admitted) << c.stored.toString().toStdString();
        const QString expected = TarvelLocalization(*defaults).localizedFormat(
            QStringLiteral("利用中の子機 %@ / %@"), {QStringLiteral("0"), QString::number(c.admitted)});
        EXPECT_TRUE(test::spinUntil([&] { return view->header().sessionText() == expected; }))
            << "stored " << c.stored.toString().toStdString() << " shows " << view->header().sessionText().toStdString();
    }
}

TEST_F(ContentViewTest, StatusSummaryCountsRunningAndThePeriodsHealth)
{
    LocalMonitorSnapshot available = LocalMonitorSnapshot::placeholder(host, TarvelLocalization(*defaults), clock.now());
    available.isAvailable = true;
    const LocalMonitorSnapshot unavailable = LocalMonitorSnapshot::placeholder(host, TarvelLocalization(*defaults), clock.now());
    // The snapshots are held by reference, so both have to be declared before the table and live
    // as long as it does. An available snapshot counts as one running machine, and the health of
    // the period adds one to either the warnings or the critical cells, never to both.
    const struct {
        const LocalMonitorSnapshot& snapshot;
        LocalMonitorHealth health;
        int running, warning, critical;
    } cases[] = {
        {unavailable, LocalMonitorHealth::normal, 0, 0, 0},
        {available, LocalMonitorHealth::normal, 1, 0, 0},
        {available, LocalMonitorHealth::warning, 1, 1, 0},
        {available, LocalMonitorHealth::critical, 1, 0, 1},
    };
    StatusSummary summary{TarvelLocalization(*defaults)};
    for (const auto& c : cases) {
        summary.setValues(c.snapshot, c.health);
        EXPECT_EQ(summary.cell(0).value(), QString::number(c.running));
        EXPECT_EQ(summary.cell(1).value(), QString::number(c.warning));
        EXPECT_EQ(summary.cell(2).value(), QString::number(c.critical));
    }
    EXPECT_EQ(summary.cell(0).label(), text(u"稼働中"));
    EXPECT_EQ(summary.cell(2).label(), text(u"異常"));
}

TEST_F(ContentViewTest, ReducedMotionSelectsWithoutAnimation)
{
    MachineRow row{TarvelLocalization(*defaults)};
    row.setMachine({QStringLiteral("local-host"), QStringLiteral("studio"), QStringLiteral("here"),
                    QStringLiteral("desktopcomputer"), MachineState::online});
    // The second argument decides whether the highlight is animated. With false it reaches its
    // final value within the call.
    row.setSelected(true, false);
    EXPECT_EQ(row.highlight(), 1.0) << "reduced motion: at once";
    row.setSelected(false, true);
    // The animation has not advanced yet, because no events have run since the call, so the old
    // highlight still stands and only later falls to 0.
    EXPECT_EQ(row.highlight(), 1.0) << "otherwise eased";
    EXPECT_TRUE(test::spinUntil([&] { return row.highlight() == 0.0; }));
    EXPECT_EQ(row.accessibleName(),
              TarvelLocalization(*defaults).localizedFormat(QStringLiteral("%@、%@"),
                                                            {QStringLiteral("studio"), text(u"稼働中")}));
    EXPECT_EQ(machineStateFromRawValue(QStringLiteral("停止中")), MachineState::stopped);
    // The stored text must match exactly: a single trailing space already gives no state at all.
    EXPECT_EQ(machineStateFromRawValue(QStringLiteral("稼働中 ")), std::nullopt);
}

TEST(InitialWindowFrame, SizesWithinTheInsetVisibleFrame)
{
    // The visible area is first reduced by 32 on each side, the wanted 1600 by 1000 is limited to
    // what remains, and the result is centred. For 1440 by 900 that leaves 1376 by 836 at 32, 32.
    // For 2560 by 1415 from y 25 the full size fits at x (2560 - 1600) / 2 = 480. The minimum is
    // 900 by 620 unless the frame itself is smaller, as with 736 by 536.
    const struct {
        QRect visible;
        QRect frame;
        QSize minimum;
    } cases[] = {
        {QRect(0, 0, 1440, 900), QRect(32, 32, 1376, 836), QSize(900, 620)},
        {QRect(0, 0, 800, 600), QRect(32, 32, 736, 536), QSize(736, 536)},
        {QRect(0, 25, 2560, 1415), QRect(480, 232, 1600, 1000), QSize(900, 620)},
        {QRect(1920, 0, 1920, 1080), QRect(2080, 40, 1600, 1000), QSize(900, 620)},
        {QRect(0, 0, 40, 40), QRect(20, 20, 0, 0), QSize(0, 0)},  // nothing left inside the inset
    };
    for (const auto& c : cases) {
        const auto frame = InitialWindowFrameConfigurator::frameFor(c.visible, QSize(1600, 1000));
        EXPECT_EQ(frame.geometry, c.frame) << c.visible.width() << "x" << c.visible.height();
        EXPECT_EQ(frame.minimumSize, c.minimum);
    }
}

TEST_F(ContentViewTest, SizesItsWindowOnceOnTheScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Worked out from the actual screen, so the test holds for whatever size the primary screen
    // has.
    const auto expected = InitialWindowFrameConfigurator::frameFor(screen->availableGeometry(), QSize(1600, 1000));
    auto view = makeView();
    SignalCounter configured(&view->windowConfigurator(), &InitialWindowFrameConfigurator::windowConfigured);
    view->show();
    EXPECT_FALSE(view->windowConfigurator().hasConfiguredWindow()) << "sizing waits for the event loop";
    ASSERT_TRUE(test::spinUntil([&] { return view->windowConfigurator().hasConfiguredWindow(); }));
    EXPECT_EQ(view->size(), expected.geometry.size());
    EXPECT_EQ(view->minimumSize(), expected.minimumSize);

    // Moved, hidden and shown again, and resized by the user: never sized a second time.
    view->move(5, 5);
    view->resize(1000, 700);
    view->hide();
    view->show();
    // Besides showing the view again, asks for the sizing directly; settling afterwards gives a
    // queued sizing the chance to run before the size and the signal count are checked.
    view->windowConfigurator().configureWindowIfNeeded();
    test::settle();
    EXPECT_EQ(view->size(), QSize(1000, 700));
    EXPECT_EQ(configured.count(), 1);
}

}  // namespace
}  // namespace tarvel
