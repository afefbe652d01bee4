/*
 * Runs the whole TarvelMonitorApp inside the test process, with fakes for the host, metrics,
 * clock, tray and sleep inhibitor, and checks what follows from the stored role and settings. The
 * fixture's launch() lends its fakes to the program; a test then writes to the shared defaults or
 * tells the fake tray something, and reads the result from the runtime, the window or the
 * inhibitor's count. The program must go before the fixture's members, which it uses by plain
 * address. Tests of quitting run the real event loop through runUntilQuit(), whose result tells a
 * proper quit from a timeout.
 */
#include "app/core/texts/TarvelLocalization.h"
#include "app/core/MonitorSettings.h"
#include "app/dashboards/parent/ContentView.h"
#include "app/dashboards/child/ChildConnectionPanel.h"
#include "app/dashboards/child/ChildMonitorView.h"
#include "app/dashboards/kit/InitialWindowFrameConfigurator.h"
#include "app/frame/TarvelMonitorApp.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Widgets.h"

#include <QAction>
#include <QApplication>
#include <QHostAddress>
#include <QMenu>
#include <QTcpSocket>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// Counts the idle-sleep holds that are alive.
class CountingInhibitor final : public IdleSleepInhibitor {
public:
    // Shared with each Activity, so a hold that outlives this object can still count itself down.
    std::shared_ptr<int> held = std::make_shared<int>(0);
    QString lastReason;

    std::unique_ptr<IdleSleepActivity> begin(const QString& reason) override
    {
        lastReason = reason;
        // The hold lasts as long as the returned object: its constructor adds one and its
        // destructor takes one away. Two begin() calls with both results kept give 2, which is how
        // a doubled hold shows.
        return std::make_unique<Activity>(held);
    }

private:
    struct Activity final : IdleSleepActivity {
        // Inside the body, count is the parameter, already moved from and therefore null.
        // this->count reaches the member; without it the increment would go through a null
        // pointer.
        explicit Activity(std::shared_ptr<int> count) : count(std::move(count)) { ++*this->count; }
        ~Activity() override { --*count; }
        std::shared_ptr<int> count;
    };
};

// Declared here because the Ctrl+Q test uses it before its definition further down. Both stand in
// the file's one unnamed namespace, so they are the same function.
int runUntilQuit(const std::function<void()>& action);

QString parentHeading() { return TarvelLocalization::localized(QStringLiteral("親機"), TarvelLanguage::systemDefault()); }
QString childHeading() { return TarvelLocalization::localized(QStringLiteral("子機"), TarvelLanguage::systemDefault()); }

// Each test builds its program as a local of the test body, so it is destroyed before these
// members. Among them folder comes before defaults, so the settings object goes first and the
// directory holding its file is removed after it.
class TarvelMonitorAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        widgetsApplication();
        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.conf")));
    }

    // With the test's host lent, or with one the environment alone owns; with a tray item
    // unless told there is no display for one.
    std::unique_ptr<TarvelMonitorApp> launch(std::shared_ptr<const HostInfo> ownedHost = nullptr, bool trayItem = true)
    {
        TarvelMonitorAppEnvironment env;
        env.defaults = defaults.get();
        env.clock = &clock;
        // The address has to be read before the next line moves ownedHost away; in the other order
        // this would choose the fixture's host every time.
        env.host = ownedHost ? ownedHost.get() : &host;
        env.ownedHost = std::move(ownedHost);
        env.monitor.metrics = metrics;
        env.monitor.memoryPressureSources = pressure.factory();
        env.monitor.historyDirectory = folder.filePath(QStringLiteral("DailyHistory"));
        // Asks the system for a free port; the real number is read back with listeningPort().
        env.server.port = 0;
        env.additionalAIApplications = std::vector<AdditionalAIApplicationDefinition>{};
        env.sleepInhibitor = inhibitor;
        env.showWindow = false;
        env.trayItem = trayItem;
        // Called by the program when it makes its tray item. Ownership goes to the program and the
        // fixture keeps only a plain pointer, so tray is valid no longer than the program keeps
        // the presence.
        env.trayPresence = [this] {
            auto presence = std::make_unique<FakeTrayPresence>();
            tray = presence.get();
            return presence;
        };
        return std::make_unique<TarvelMonitorApp>(std::move(env));
    }

    // Names the dashboard by its type, not by any text on it; a null string means neither
    // dashboard is in place. Calling window() is enough to have the window built although launch()
    // shows none, so a test about the absence of a window must ask hasWindow() first.
    static QString shownContent(TarvelMonitorApp& app)
    {
        if (qobject_cast<ContentView*>(app.window().centralWidget()))
            return parentHeading();
        return qobject_cast<ChildMonitorView*>(app.window().centralWidget()) ? childHeading() : QString();
    }

    // The desktop's tray, as the program's tray presence tells of it.
    class FakeTrayPresence final : public TrayPresence {
    public:
        bool isAvailable() const override { return available; }
        void set(bool now)
        {
            // Stored before the signal, so a listener that calls isAvailable() from its slot gets
            // the new value.
            available = now;
            emit changed();
        }
        bool available = false;
    };
    // Stays null when launch() is told to make no tray item, and must not be used after the
    // program is gone.
    FakeTrayPresence* tray = nullptr;  // made with the tray item

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<FakeSystemMetrics> metrics = std::make_shared<FakeSystemMetrics>();
    FakeMemoryPressureSources pressure;
    FakeHostInfo host;
    FakeClock clock;
    std::shared_ptr<CountingInhibitor> inhibitor = std::make_shared<CountingInhibitor>();
};

TEST_F(TarvelMonitorAppTest, FirstLaunchIsAParent)
{
    auto app = launch();
    EXPECT_TRUE(app->runtime().monitor().isRunning());
    EXPECT_TRUE(app->runtime().apiServer().isListening());
    EXPECT_EQ(shownContent(*app), parentHeading());
    EXPECT_EQ(app->childRuntime(), nullptr);
    EXPECT_EQ(app->window().objectName(), "main");
    EXPECT_EQ(app->window().size(), QSize(1600, 1000));
    // The first reading is not there as soon as the constructor returns, so the test waits for it
    // with the event loop turning.
    EXPECT_TRUE(spinUntil([&] { return app->runtime().monitor().snapshot().isAvailable; }));
}

// The real program hands over host facts that only the environment owns.
TEST_F(TarvelMonitorAppTest, HostFactsTheEnvironmentOwnsLiveAsLongAsTheProgram)
{
    auto owned = std::make_shared<FakeHostInfo>();
    const std::weak_ptr<FakeHostInfo> watched = owned;
    // The move leaves the test without a strong reference. From here a live object proves that the
    // program holds it, and an expired one after reset() proves that nothing else did.
    auto app = launch(std::move(owned));
    EXPECT_FALSE(watched.expired());
    EXPECT_TRUE(spinUntil([&] { return app->runtime().monitor().snapshot().isAvailable; }));
    app.reset();
    EXPECT_TRUE(watched.expired());
}

TEST_F(TarvelMonitorAppTest, NoWidgetIsBuiltUntilTheWindowIsFirstShown)
{
    // Goes through all widgets of the process, hidden and parentless ones too, so a dashboard
    // built early but never shown is still counted. The condition groups as (a || b) ? 1 : 0, one
    // per dashboard.
    const auto dashboards = [] {
        int count = 0;
        for (QWidget* widget : QApplication::allWidgets())
            count += qobject_cast<ContentView*>(widget) || qobject_cast<ChildMonitorView*>(widget) ? 1 : 0;
        return count;
    };
    auto app = launch();  // as on the offscreen platform: no window to show
    EXPECT_TRUE(spinUntil([&] { return app->runtime().monitor().snapshot().isAvailable; }));
    EXPECT_FALSE(app->hasWindow());
    EXPECT_EQ(dashboards(), 0);

    // A role change without a window still starts the child's runtime, for the tray.
    MonitorSettings::setAppRole(*defaults, MonitorAppRole::child);
    // Checked without calling window(), which would itself build the window that the next two
    // lines expect to be absent.
    EXPECT_NE(app->childRuntime(), nullptr);
    EXPECT_FALSE(app->hasWindow());
    EXPECT_EQ(dashboards(), 0);

    // The first showing makes the window with the dashboard of the role now stored.
    app->showMainWindow();
    ASSERT_TRUE(app->hasWindow());
    EXPECT_TRUE(app->window().isVisible());
    EXPECT_EQ(shownContent(*app), childHeading());
    EXPECT_EQ(dashboards(), 1);
}

TEST_F(TarvelMonitorAppTest, WithoutATrayNoWidgetIsMadeAtAll)
{
    // Headless: the tray's popup and menu would be the only widgets, and they would load the
    // font database for nobody.
    const qsizetype before = QApplication::allWidgets().size();
    auto launched = launch(nullptr, false);
    TarvelMonitorApp& app = *launched;
    // Lets the start run as far as the first reading, so a widget made along the way would be in
    // the count below.
    EXPECT_TRUE(spinUntil([&] { return app.runtime().monitor().snapshot().isAvailable; }));
    EXPECT_FALSE(app.hasTrayItem());
    EXPECT_EQ(QApplication::allWidgets().size(), before);

    // Asked for, the window still comes, and with no item to bring it back its closing
    // would end the program.
    app.showMainWindow();
    ASSERT_TRUE(app.hasWindow());
    // No exec() is running here, so the closing cannot end anything; the flag that decides it is
    // read instead.
    app.window().close();
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
}

TEST_F(TarvelMonitorAppTest, LaunchAsChildStartsNothing)
{
    MonitorSettings::setAppRole(*defaults, MonitorAppRole::child);
    // Switched on so that the count of 0 below is owed to the child role and not to a setting that
    // is off.
    MonitorSettings::setPreventsSystemSleep(*defaults, true);
    auto app = launch();
    EXPECT_FALSE(app->runtime().monitor().isRunning());
    EXPECT_FALSE(app->runtime().apiServer().isListening());
    EXPECT_EQ(shownContent(*app), childHeading());
    // Gives queued work its chance to run; without it, zero reads could just mean that nothing had
    // happened yet.
    settle();
    EXPECT_EQ(metrics->reads, 0);
    EXPECT_FALSE(app->runtime().monitor().snapshot().isAvailable);
    EXPECT_EQ(*inhibitor->held, 0);
    // The runtime exists as soon as the role is child, but with no parent address stored it stays
    // idle: nothing loads and the base URL is empty.
    ASSERT_NE(app->childRuntime(), nullptr);
    EXPECT_FALSE(app->childRuntime()->isLoading());
    EXPECT_TRUE(app->childRuntime()->activeBaseURL().isEmpty());
}

TEST_F(TarvelMonitorAppTest, TheChildViewShowsTheChildRuntimeWhicheverRoleFollows)
{
    MonitorSettings::setAppRole(*defaults, MonitorAppRole::child);
    // Fixes the language, since the error is compared with its literal Japanese text below.
    MonitorSettings::setDisplayLanguageText(*defaults, QStringLiteral("ja"));
    auto app = launch();
    app->showMainWindow();  // a dashboard nobody sees takes no updates
    ChildMonitorRuntime* child = app->childRuntime();
    ASSERT_NE(child, nullptr);
    // Fetches the view anew at each call, because a role change puts another central widget in
    // place. The text for a missing view keeps that case apart from a view showing no error, which
    // gives an empty string.
    const auto shownError = [&] {
        settle();
        auto* view = qobject_cast<ChildMonitorView*>(app->window().centralWidget());
        return view ? view->connectionPanel().shownError().value_or(QString()) : QStringLiteral("no child view");
    };
    EXPECT_EQ(shownError(), QString());

    // Only the ftp scheme is wrong here. The error is held by the runtime, so the view made after
    // the two role changes must show it again.
    child->connectTo(QStringLiteral("ftp://10.8.0.2"));
    EXPECT_EQ(shownError(), QStringLiteral("親機アドレスの形式を確認してください。"));

    // A role change does not touch the runtime.
    MonitorSettings::setAppRole(*defaults, MonitorAppRole::parent);
    MonitorSettings::setAppRole(*defaults, MonitorAppRole::child);
    EXPECT_EQ(app->childRuntime(), child);
    EXPECT_EQ(shownError(), QStringLiteral("親機アドレスの形式を確認してください。"));

    // The dashboard asks for the settings sheet; the frame presents it.
    auto* view = qobject_cast<ChildMonitorView*>(app->window().centralWidget());
    ASSERT_NE(view, nullptr);
    emit view->settingsRequested();
    EXPECT_NE(app->window().findChild<MonitorSettingsView*>(), nullptr);
}

TEST_F(TarvelMonitorAppTest, RoleChangesStartAndStopTheServices)
{
    MonitorSettings::setPreventsSystemSleep(*defaults, true);
    auto app = launch();
    EXPECT_EQ(*inhibitor->held, 1);
    EXPECT_EQ(inhibitor->lastReason, "Tarvel Monitorの親機監視を継続するため");

    // The effects are checked right after the write, with no turn of the event loop and no
    // update() call, so the program has to react within the setter's own call.
    MonitorSettings::setAppRole(*defaults, MonitorAppRole::child);
    EXPECT_FALSE(app->runtime().monitor().isRunning());
    EXPECT_FALSE(app->runtime().apiServer().isListening());
    EXPECT_EQ(*inhibitor->held, 0);
    EXPECT_EQ(shownContent(*app), childHeading());

    MonitorSettings::setAppRole(*defaults, MonitorAppRole::parent);
    EXPECT_TRUE(app->runtime().monitor().isRunning());
    EXPECT_TRUE(app->runtime().apiServer().isListening());
    EXPECT_EQ(*inhibitor->held, 1);
    EXPECT_EQ(shownContent(*app), parentHeading());
}

TEST_F(TarvelMonitorAppTest, AnUnknownRoleCountsAsParentAtLaunchButStopsAtRunTime)
{
    defaults->setValue(MonitorSettings::appRoleKey, QStringLiteral("server"));
    auto app = launch();
    EXPECT_TRUE(app->runtime().monitor().isRunning());
    EXPECT_EQ(shownContent(*app), parentHeading());

    // Puts a known role in between, so the next write is a change from parent to an unknown value.
    // That stops the monitor but leaves the parent dashboard in the window, unlike a change to
    // child, which swaps it.
    MonitorSettings::setAppRole(*defaults, MonitorAppRole::parent);
    defaults->setValue(MonitorSettings::appRoleKey, QStringLiteral("other"));
    EXPECT_FALSE(app->runtime().monitor().isRunning());
    EXPECT_EQ(shownContent(*app), parentHeading());
}

TEST_F(TarvelMonitorAppTest, SleepPreventionFollowsTheSetting)
{
    auto app = launch();
    EXPECT_EQ(*inhibitor->held, 0);

    MonitorSettings::setPreventsSystemSleep(*defaults, true);
    // Unlike a role change, a write of this setting is followed by an explicit update() in these
    // tests.
    app->runtime().sleepPrevention().update();
    app->runtime().sleepPrevention().update();
    EXPECT_EQ(*inhibitor->held, 1) << "one activity however often it is updated";

    MonitorSettings::setPreventsSystemSleep(*defaults, false);
    app->runtime().sleepPrevention().update();
    EXPECT_EQ(*inhibitor->held, 0);

    // The role goes first here and the setting second, the reverse of the launch test, so neither
    // order lets a child take a hold.
    MonitorSettings::setAppRole(*defaults, MonitorAppRole::child);
    MonitorSettings::setPreventsSystemSleep(*defaults, true);
    app->runtime().sleepPrevention().update();
    EXPECT_EQ(*inhibitor->held, 0) << "a child never holds the machine awake";
}

TEST_F(TarvelMonitorAppTest, ARoleSwitchKeepsTheWindowsSizeAndPlace)
{
    // Starts once with each dashboard, since the one built first may treat the new window
    // differently from one swapped in later.
    for (const char* first : {"child", "parent"}) {
        SCOPED_TRACE(first);
        defaults->setValue(MonitorSettings::appRoleKey, QString::fromLatin1(first));
        auto app = launch();
        QMainWindow& window = app->window();
        // ASSERT_TRUE returns from the lambda only, which therefore has to return void; after a
        // failed wait the test goes on to its own checks.
        const auto settled = [&] {
            // The parent's dashboard has a configurator that sets up the window some time after it
            // is shown. Comparing sooner would miss a resize still to come.
            if (auto* parent = qobject_cast<ContentView*>(window.centralWidget())) {
                ASSERT_TRUE(spinUntil([&] { return parent->windowConfigurator().hasConfiguredWindow(); }));
            }
            // Several rounds, because handling one event can post another that only the next round
            // delivers.
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
        };
        window.show();
        settled();
        // Whatever the first dashboard did to it, a person then gives it a size and place.
        window.setMinimumSize(0, 0);
        const QRect chosen(40, 30, 640, 480);
        window.setGeometry(chosen);
        // Confirms that the chosen geometry has been taken before any switch, so a later
        // difference comes from the switch.
        ASSERT_TRUE(spinUntil([&] { return window.geometry() == chosen; }));
        // From child these are three real changes: to parent, back to child, to parent. From
        // parent the first write repeats the stored role, and the other two go to child and back.
        // Both runs thus swap the dashboard in both directions.
        for (const char* role : {"parent", "child", "parent"}) {
            defaults->setValue(MonitorSettings::appRoleKey, QString::fromLatin1(role));
            settled();
            EXPECT_EQ(window.geometry(), chosen) << role;
        }
    }
}

TEST_F(TarvelMonitorAppTest, CtrlQQuitsFromTheSettingsSheet)
{
    auto app = launch();
    app->window().show();
    MonitorSettingsView* sheet = app->showSettings();
    ASSERT_NE(sheet, nullptr);
    sheet->activateWindow();
    // Asked for directly as well, since activation otherwise depends on the platform's window
    // handling and the keys need an active window.
    QApplication::setActiveWindow(sheet);
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == sheet; }));
    // The keys go where a person's would: to the control that has the focus in the sheet,
    // through the shortcut map, which the sheet (a window of its own, holding the main
    // window's keys off) must answer.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    ASSERT_EQ(focused->window(), sheet);
    // The focus widget is looked up again when the action runs inside the loop. The result is 0 if
    // the key reached the quit action and 1 if the guard had to end the loop.
    EXPECT_EQ(runUntilQuit([&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier); }), 0);
}

TEST_F(TarvelMonitorAppTest, ChoosingChildInTheSettingsSwitchesAtOnce)
{
    auto app = launch();
    MonitorSettingsView* sheet = app->showSettings();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(app->showSettings(), sheet) << "a second sheet was opened";
    // The Japanese source text is the key for the lookup, so the test finds controls in whichever
    // language the system default gives.
    const auto text = [](const char* key) {
        return TarvelLocalization::localized(QString::fromUtf8(key), TarvelLanguage::systemDefault());
    };

    findByAccessibleName<QAbstractButton>(sheet, text("子機"))->click();
    EXPECT_EQ(defaults->string(MonitorSettings::appRoleKey), u"child");
    // isVisibleTo(sheet) asks whether the row itself is hidden within the sheet, whatever the
    // state of the windows above it.
    EXPECT_FALSE(findByAccessibleName(sheet, text("子機の利用台数"))->isVisibleTo(sheet));
    EXPECT_FALSE(findByAccessibleName(sheet, text("親機の動作"))->isVisibleTo(sheet));
    const auto descriptions = sheet->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(descriptions.begin(), descriptions.end(), [&](QLabel* label) {
        return label->text() == text("親機の状態を読み取り専用で表示します。");
    }));
    EXPECT_EQ(shownContent(*app), childHeading());
    EXPECT_FALSE(app->runtime().monitor().isRunning());

    findByAccessibleName<QAbstractButton>(sheet, text("親機"))->click();
    EXPECT_TRUE(findByAccessibleName(sheet, text("親機の動作"))->isVisibleTo(sheet));
    EXPECT_EQ(shownContent(*app), parentHeading());
    EXPECT_TRUE(app->runtime().monitor().isRunning());

    findByAccessibleName<QPushButton>(sheet, text("閉じる"))->click();
    // The sheet may be deleted only once the event loop turns, so its absence from the window's
    // children is waited for.
    EXPECT_TRUE(spinUntil([&] { return app->window().findChild<MonitorSettingsView*>() == nullptr; }))
        << "the closed sheet stayed alive";
}

}  // namespace

namespace {

// Runs the program's event loop until something ends it; a guard ends it with 1 after a
// while, so a quit that never comes fails instead of hanging.
int runUntilQuit(const std::function<void()>& action)
{
    // Queued, so the action runs once exec() has started. Called directly, a quit would come
    // before the loop exists and have no effect, and the loop would then run until the guard.
    QTimer::singleShot(0, qApp, action);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    // Five seconds. The guard is a local, so it is gone when the function returns and cannot end
    // the loop of a later call.
    guard.start(5000);
    return QApplication::exec();
}

TEST_F(TarvelMonitorAppTest, ATrayArrivingAfterTheStartShowsTheItemAndClosingTheWindowThenKeepsTheProgram)
{
    auto app = launch();
    // Set by the presence factory during launch(); the fake starts as unavailable, so the item is
    // hidden at first.
    ASSERT_NE(tray, nullptr);
    EXPECT_FALSE(app->menuBar().isItemShown());
    app->window().show();

    // The panel starts after the program: the item follows what the presence tells, with
    // nothing asked in between.
    tray->set(true);
    // Checked with no event loop turn in between: the signal is emitted inside set(), and the item
    // must follow at once.
    EXPECT_TRUE(app->menuBar().isItemShown());
    app->window().close();
    EXPECT_FALSE(app->window().isVisible());
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed()) << "the tray item brings the window back";
    EXPECT_TRUE(app->runtime().monitor().isRunning());

    // The item reopens it; then the panel goes, and closing ends the program.
    app->menuBar().openMainWindow();
    EXPECT_TRUE(app->window().isVisible());
    tray->set(false);
    EXPECT_FALSE(app->menuBar().isItemShown());
    // The same closing as before, but with the tray gone it ends the loop with 0 instead of only
    // hiding the window.
    EXPECT_EQ(runUntilQuit([&] { app->window().close(); }), 0);
}

TEST_F(TarvelMonitorAppTest, CtrlQAndTheTrayMenusQuitEntryEndTheProgramAndItsServices)
{
    // The entries are compared with English text below, so the language is set before the program
    // builds its menu.
    MonitorSettings::setDisplayLanguageText(*defaults, QStringLiteral("en"));
    auto app = launch();
    EXPECT_EQ(app->quitAction().shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_TRUE(app->window().actions().contains(&app->quitAction()));
    EXPECT_EQ(app->quitAction().text(), QStringLiteral("Quit Tarvel Monitor"));
    // Ends the event loop only. The program object lives on, which is why a second run through the
    // menu entry is possible and the services have to be checked separately.
    EXPECT_EQ(runUntilQuit([&] { app->quitAction().trigger(); }), 0);

    QAction* entry = nullptr;
    for (QAction* action : app->menuBar().menu().actions())
        if (action->text() == QStringLiteral("Quit Tarvel Monitor"))
            entry = action;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(runUntilQuit([&] { entry->trigger(); }), 0);

    // The services end with the program object, as they do when the loop returns in main().
    const quint16 port = app->runtime().apiServer().listeningPort();
    // Read while the program still exists, as nothing can be asked of it after reset(). A port of
    // 0 would mean that no server was listening, and the failed connection below would then prove
    // nothing.
    ASSERT_NE(port, 0);
    app.reset();
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(probe.waitForConnected(1000));
}

}  // namespace
