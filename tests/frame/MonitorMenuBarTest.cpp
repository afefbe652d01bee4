/*
 * Runs the tray item, its popover and its menu inside the whole program, as parent and as child.
 * Two sides live in one process: the program with its own settings file, and a real API server on
 * loopback that answers with a snapshot the test edits. A test launches the program, changes a
 * setting or the served snapshot, polls if it is a child, and then reads the status, the icon, the
 * labels or the accessible tree. Much of this arrives through the event loop, so tests spin until
 * a condition holds. Launching comes before anything that touches the program, and a server before
 * the first poll.
 */
#include "app/core/texts/TarvelLocalization.h"
#include "app/core/MonitorSettings.h"
#include "app/dashboards/parent/ContentView.h"
#include "app/dashboards/kit/DashboardLabel.h"
#include "app/dashboards/kit/HeaderPill.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/parent/DashboardHeader.h"
#include "app/frame/tray/MonitorMenuBarController.h"
#include "app/frame/settings/MonitorSettingsView.h"
#include "app/frame/TarvelMonitorApp.h"
#include "app/link/MonitorAPIServer.h"
#include "tests/support/ParentFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/dashboards/AccessibleTree.h"
#include "tests/dashboards/WidgetTestSupport.h"
#include "tests/support/Widgets.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace tarvel;
using namespace std::chrono_literals;

namespace {

// The texts a user sees in the popover: every label that is shown, in layout order.
QStringList shownTexts(QWidget& view)
{
    QStringList texts;
    for (QWidget* widget : view.findChildren<QWidget*>()) {
        // Visibility is asked relative to the view, so a label inside a hidden section is left out
        // even though the label itself was never hidden.
        if (!widget->isVisibleTo(&view))
            continue;
        // Labels come as QLabel and as DashboardLabel, which is not a QLabel, so both have to be
        // tried.
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        else if (auto* painted = qobject_cast<DashboardLabel*>(widget))
            texts << painted->text();
    }
    return texts;
}

// Counts by object name, such as "aiRow", and leaves out widgets that exist but are hidden.
int shownCount(QWidget& view, const QString& objectName)
{
    int count = 0;
    for (QWidget* widget : view.findChildren<QWidget*>(objectName))
        count += widget->isVisibleTo(&view) ? 1 : 0;
    return count;
}

// The fields that decide how a model is titled and grouped; the others keep their defaults.
RunningAIModel model(const QString& id, const QString& name, const QString& runtime)
{
    RunningAIModel row;
    row.id = id;
    row.name = name;
    row.runtime = runtime;
    return row;
}

// The whole program (tray controller included) as parent or child, and a real parent API
// server on loopback whose snapshot the test writes, for the child to poll.
class MenuBarTest : public test::ParentFixture {
protected:
    void SetUp() override
    {
        test::widgetApplication();
        ParentFixture::SetUp();
        ParentFixture::startParent();
        // Begins as a copy of the real parent's snapshot, so a test changes just the fields it is
        // about.
        served = monitor->snapshot();
        // Kept apart from the fixture's own settings, which the server uses: writing the role
        // "child" for the program must not reach the parent side.
        appDefaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("app.conf")));
        MonitorSettings::setDisplayLanguageText(*appDefaults, QStringLiteral("ja"));
    }

    void TearDown() override
    {
        // The program goes first because it holds raw pointers to the settings, the clock and the
        // host. Settling then runs deferred deletions while the server and the monitor still
        // exist, and the server goes before the monitor it draws its sources from.
        app.reset();
        test::settle();
        server.reset();
        monitor->stop();
    }

    // Port 0 lets the system choose a free port, so tests running side by side do not collide; a
    // test passes a port to provoke a conflict.
    void launch(const QString& role, quint16 port = 0)
    {
        // Written before the program is made, so that it starts in this role instead of switching
        // to it.
        appDefaults->setValue(MonitorSettings::appRoleKey, role);
        TarvelMonitorAppEnvironment env;
        env.defaults = appDefaults.get();
        env.clock = &clock;
        env.host = &host;
        env.monitor.metrics = metrics;
        // Pressure sources of its own, so an event delivered to the program does not also reach
        // the fixture's monitor.
        env.monitor.memoryPressureSources = appPressure.factory();
        // A separate folder, because two monitors run in this process and must not share history
        // files.
        env.monitor.historyDirectory = folder.filePath(QStringLiteral("AppHistory"));
        env.server.port = port;
        // Set to an empty list on purpose: the program defines no additional applications here, so
        // those a child lists come from the parent's answer.
        env.additionalAIApplications = std::vector<AdditionalAIApplicationDefinition>{};
        // Tests that depend on the main window being visible show it themselves.
        env.showWindow = false;
        app = std::make_unique<TarvelMonitorApp>(std::move(env));
    }

    void startServer()
    {
        MonitorAPISources sources = MonitorAPISources::of(*monitor, *presence);
        // Replaces the monitor's own snapshot by a reference to the test's copy, so an edit is
        // served at the next poll without a restart.
        sources.snapshot = [this]() -> const LocalMonitorSnapshot& { return served; };
        MonitorAPIServerEnvironment env;
        env.clock = &clock;
        env.defaults = defaults.get();
        env.port = 0;
        env.interfaces = std::make_shared<test::FixedTunnelAnswer>(true);
        server = std::make_unique<MonitorAPIServer>(sources, env);
        server->start();
        // A failed ASSERT leaves just this helper; the calling test goes on.
        ASSERT_TRUE(server->isListening());
    }

    // The child polls the parent once and has taken what it served.
    void pollParent()
    {
        // Valid only after a launch as child, since the runtime is dereferenced without a check.
        ChildMonitorRuntime& child = *app->childRuntime();
        // The first call connects to the server, and later ones refresh over the address already
        // in use.
        if (child.activeBaseURL().isEmpty())
            child.connectTo(QStringLiteral("127.0.0.1:%1").arg(server->listeningPort()));
        else
            child.refresh();
        // After a refresh the earlier snapshot is still there, so the wait has to ask for the end
        // of loading as well.
        ASSERT_TRUE(test::spinUntil([&] { return !child.isLoading() && child.snapshot(); }));
        // The tests leave the host name alone, so on a repeated poll this can hold for the earlier
        // answer too. A test that changed another field waits for that field itself, as is done
        // with host.available.
        ASSERT_TRUE(test::spinUntil([&] { return child.snapshot()->host.name == served.hostName; }));
    }

    // Toggles only a closed popover, as a second toggle would close it. It uses EXPECT because
    // ASSERT cannot be used in a function that returns a value. Closing the popover or changing
    // the language drops the returned view, so the reference must not be kept across either.
    MonitorMenuBarView& openPopover()
    {
        MonitorMenuBarController& menuBar = app->menuBar();
        if (!menuBar.popover().isVisible())
            menuBar.togglePopover();
        EXPECT_TRUE(menuBar.popover().isVisible());
        return *menuBar.popoverView();
    }

    // What the server answers with; the server reads it by reference and must be gone before it
    // is.
    LocalMonitorSnapshot served;
    std::unique_ptr<MonitorAPIServer> server;
    std::unique_ptr<UserDefaults> appDefaults;
    test::FakeMemoryPressureSources appPressure;
    // Declared after the settings and pressure sources it uses, so it is destroyed before them.
    std::unique_ptr<TarvelMonitorApp> app;
};

// Whether the icon's dot, in its lower right, has the status's colour (within the rounding
// of premultiplied alpha).
bool dotShows(const QIcon& icon, MonitorMenuBarStatus status)
{
    // The sample point lies 14 pixels in from the right and bottom edges, which is (50, 50) in an
    // image of 64 by 64.
    const QImage image = icon.pixmap(64, 64).toImage();
    const QColor pixel = image.pixelColor(image.width() - 14, image.height() - 14);
    const QColor wanted = dotColor(status);
    const auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
    // Alpha is compared as well, since the dot for disconnected is translucent and the rounding
    // matters there.
    return near(pixel.red(), wanted.red()) && near(pixel.green(), wanted.green()) && near(pixel.blue(), wanted.blue())
           && near(pixel.alpha(), wanted.alpha());
}

TEST_F(MenuBarTest, ParentStatusFollowsTheMeasurementAndItsMemoryPressure)
{
    // A role text other than "child" shows the parent rules but runs no monitor: the
    // placeholder snapshot, which is not available.
    launch(QStringLiteral("child"));
    MonitorMenuBarController& menuBar = app->menuBar();
    // Any text but "child" selects the parent's rule, yet this one does not start the parent's
    // monitor, which leaves the placeholder to be judged.
    appDefaults->setValue(MonitorSettings::appRoleKey, QStringLiteral("parent?"));
    EXPECT_FALSE(menuBar.isChildRole());
    EXPECT_EQ(menuBar.currentStatus(), MonitorMenuBarStatus::disconnected);
    EXPECT_EQ(menuBar.accessibleLabel(), QStringLiteral("Tarvel Monitor、接続切れ"));
    EXPECT_TRUE(dotShows(menuBar.statusIcon(), MonitorMenuBarStatus::disconnected));

    // The proper parent role starts the monitor; its first measurement arrives later, hence the
    // wait.
    MonitorSettings::setAppRole(*appDefaults, MonitorAppRole::parent);
    ASSERT_TRUE(test::spinUntil([&] { return app->runtime().monitor().snapshot().isAvailable; }));
    EXPECT_EQ(menuBar.shownStatus(), MonitorMenuBarStatus::normal);
    EXPECT_TRUE(dotShows(menuBar.statusIcon(), MonitorMenuBarStatus::normal));

    // The program's monitor makes its pressure source when it runs, so there is one to deliver to
    // only from here on.
    ASSERT_NE(*appPressure.last, nullptr);
    (*appPressure.last)->deliver(MemoryPressureLevel::warning);
    ASSERT_TRUE(test::spinUntil([&] { return menuBar.shownStatus() == MonitorMenuBarStatus::warning; }));
    EXPECT_TRUE(dotShows(menuBar.statusIcon(), MonitorMenuBarStatus::warning));
    EXPECT_EQ(menuBar.accessibleLabel(), QStringLiteral("Tarvel Monitor、注意"));

    // The role setting switches the item at once: no child data yet, then this machine again.
    MonitorSettings::setAppRole(*appDefaults, MonitorAppRole::child);
    EXPECT_EQ(menuBar.shownStatus(), MonitorMenuBarStatus::disconnected);
    MonitorSettings::setAppRole(*appDefaults, MonitorAppRole::parent);
    // Warning and not normal: the pressure level delivered earlier outlasts the change to child
    // and back.
    EXPECT_EQ(menuBar.shownStatus(), MonitorMenuBarStatus::warning);

    // The language setting relabels the item, punctuation and all.
    MonitorSettings::setDisplayLanguageText(*appDefaults, QStringLiteral("en"));
    EXPECT_EQ(menuBar.accessibleLabel(), QStringLiteral("Tarvel Monitor, Caution"));
}

TEST_F(MenuBarTest, AnAPIThatCannotListenIsShownInTheSessionPillAndThePopoverUntilAStartListens)
{
    QTcpServer taken;  // another program on the API's port
    // Listening on port 0 and then asking for the number gives a port that is certain to be
    // occupied for as long as this object listens.
    ASSERT_TRUE(taken.listen(QHostAddress::AnyIPv4, 0));
    launch(QStringLiteral("parent"), taken.serverPort());
    // The parent's dashboard is made again when the role returns to parent.
    const auto dashboard = [&] { return qobject_cast<ContentView*>(app->window().centralWidget()); };
    ASSERT_NE(dashboard(), nullptr);
    // Empty while there is no parent dashboard, so a wait that runs during a change of role does
    // not follow a null pointer.
    const auto sessionText = [&] { return dashboard() ? dashboard()->header().sessionText() : QString(); };
    // A dashboard nobody sees takes no updates: the window is shown, as a user has it.
    app->window().show();
    // Title and colour must match on the same pill. One match is enough, because the header can
    // hold more than one pill with the text.
    const auto pillsShow = [&](const QString& title, const QColor& colour) {
        if (!dashboard())
            return false;
        int shown = 0;
        for (const HeaderPill* pill : dashboard()->header().findChildren<HeaderPill*>()) {
            if (pill->title() != title || pill->colour() != colour)
                continue;
            ++shown;
        }
        return shown > 0;
    };

    // The failure, then what a person can do something about: another program on the port.
    const QString port = QString::number(taken.serverPort());
    // The port goes into both texts, so the message must name the port that is really taken.
    const struct {
        const char* language;
        QString text;
    } languages[] = {{"ja", QStringLiteral("親機APIの作成に失敗しました（ポート%1は別のプログラムが使用中です）").arg(port)},
                     {"en", QStringLiteral("Could not create the parent API (port %1 is in use by another program)").arg(port)}};
    // Opened before the language changes, to check that an open popover follows them.
    openPopover();
    // The popover is made again when the language changes.
    const auto popoverTexts = [&] { return shownTexts(*app->menuBar().popoverView()); };
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        appDefaults->setValue(QStringLiteral("tarvel-monitor.display-language"), QLatin1String(l.language));
        ASSERT_TRUE(test::spinUntil([&] { return sessionText() == l.text; })) << sessionText().toStdString();
        // Waited for separately, since the pill can take over the text later than the header
        // reports it.
        EXPECT_TRUE(test::spinUntil([&] { return pillsShow(l.text, MonitorPalette::warning()); }));
        // A reader names the pill by what it says.
        EXPECT_EQ(dashboard()->header().sessionAccessibleName(), l.text);
        int named = 0;
        for (HeaderPill* pill : dashboard()->header().findChildren<HeaderPill*>()) {
            if (pill->title() != l.text)
                continue;
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(pill);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->text(QAccessible::Name), l.text);
            ++named;
        }
        // Without this count a header that has no such pill would pass, as the loop would check
        // nothing.
        EXPECT_GT(named, 0);
        EXPECT_TRUE(test::spinUntil([&] { return popoverTexts().contains(l.text); }))
            << popoverTexts().join(u'|').toStdString();
    }

    // The port is free again; the next start of the parent's services listens.
    taken.close();
    appDefaults->setValue(QStringLiteral("tarvel-monitor.app-role"), QStringLiteral("child"));
    appDefaults->setValue(QStringLiteral("tarvel-monitor.app-role"), QStringLiteral("parent"));
    // Checked without a wait: the server is already listening when the change of role returns.
    ASSERT_TRUE(app->runtime().apiServer().isListening());
    // In English, because that was the last language set in the loop.
    ASSERT_TRUE(test::spinUntil([&] { return sessionText().startsWith(QStringLiteral("Children in use 0 / ")); }))
        << sessionText().toStdString();
    // The pill leaves the warning colour together with the failure text.
    EXPECT_TRUE(test::spinUntil([&] { return pillsShow(sessionText(), MonitorPalette::primaryText()); }));
    EXPECT_TRUE(test::spinUntil([&] { return !popoverTexts().contains(QStringLiteral("Could not create the parent API")); }));
}

TEST_F(MenuBarTest, ChildStatusIsDisconnectedUnlessTheParentAnswersWithAnAvailableHost)
{
    launch(QStringLiteral("child"));
    MonitorMenuBarController& menuBar = app->menuBar();
    EXPECT_EQ(menuBar.shownStatus(), MonitorMenuBarStatus::disconnected);  // no snapshot

    startServer();
    // Critical cannot be mistaken for a child's status before its first answer, which is
    // disconnected.
    served.memoryPressure = MemoryPressureState::critical;
    pollParent();
    EXPECT_EQ(menuBar.shownStatus(), MonitorMenuBarStatus::critical);
    EXPECT_TRUE(dotShows(menuBar.statusIcon(), MonitorMenuBarStatus::critical));

    // The parent's isAvailable reaches the child as host.available; the pressure stays critical
    // but must no longer show.
    served.isAvailable = false;
    pollParent();
    ASSERT_TRUE(test::spinUntil([&] { return !app->childRuntime()->snapshot()->host.available; }));
    EXPECT_EQ(menuBar.shownStatus(), MonitorMenuBarStatus::disconnected);

    // Recovery needs no new connection: the next good answer brings the critical status back.
    served.isAvailable = true;
    pollParent();
    ASSERT_TRUE(test::spinUntil([&] { return menuBar.shownStatus() == MonitorMenuBarStatus::critical; }));

    // A failed poll sets the error message: grey although the old snapshot stays.
    server.reset();
    app->childRuntime()->refresh();
    ASSERT_TRUE(test::spinUntil([&] { return app->childRuntime()->errorMessage().has_value(); }));
    EXPECT_EQ(menuBar.shownStatus(), MonitorMenuBarStatus::disconnected);
}

TEST_F(MenuBarTest, ChildPopoverWithoutSnapshotShowsThePlaceholder)
{
    launch(QStringLiteral("child"));
    MonitorMenuBarView& view = openPopover();
    // View and popover have the same fixed width, so neither cuts off nor pads the other.
    EXPECT_EQ(view.width(), 360);
    EXPECT_EQ(app->menuBar().popover().width(), 360);
    const QStringList texts = shownTexts(view);
    EXPECT_TRUE(texts.contains(QStringLiteral("子機"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("親機未接続")));
    EXPECT_TRUE(texts.contains(QStringLiteral("親機へ接続すると、状態をここで確認できます。")));
    EXPECT_TRUE(texts.contains(QStringLiteral("取得待ち")));
    EXPECT_TRUE(texts.contains(QStringLiteral("接続切れ")));
    // Without a snapshot the section for running AI is left out altogether, heading included.
    EXPECT_FALSE(texts.contains(QStringLiteral("起動中のAI")));

    // A second click closes it and drops its content.
    app->menuBar().togglePopover();
    EXPECT_FALSE(app->menuBar().popover().isVisible());
    // The content is deleted through the event loop, so the pointer is null only after settling.
    test::settle();
    EXPECT_EQ(app->menuBar().popoverView(), nullptr);
}

TEST_F(MenuBarTest, EnglishChildPopoverShowsItsWholeTitleAndAQuitEntry)
{
    // Set before the launch, so the texts are English from the start and not relabelled.
    MonitorSettings::setDisplayLanguageText(*appDefaults, QStringLiteral("en"));
    launch(QStringLiteral("child"));
    MonitorMenuBarView& view = openPopover();
    test::settle();
    DashboardLabel* title = nullptr;
    // Found by its translated text, the same lookup the popover's title goes through.
    for (auto* label : view.findChildren<DashboardLabel*>())
        if (label->text() == TarvelLocalization::localized(QStringLiteral("親機未接続"), TarvelLanguage::english))
            title = label;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->toolTip(), title->text());
    // Broken between words where it does not fit, never cut.
    const QStringList lines = title->linesAt(title->width());
    EXPECT_EQ(lines.join(u' '), title->text());
    // The label must be as high as its wrapped text needs, or the last line would be clipped.
    EXPECT_GE(title->height(), title->heightForWidth(title->width()));

    // Read in English punctuation, each thing once.
    EXPECT_EQ(app->menuBar().popover().accessibleName(), QStringLiteral("Tarvel Monitor, Disconnected"));
    const test::AccessibleTree tree(app->menuBar().popover());
    EXPECT_TRUE(tree.faults.isEmpty()) << tree.faults.join(u'\n').toStdString() << "\n" << tree.listing().toStdString();

    auto* quit = test::findByAccessibleName<QPushButton>(&view, QStringLiteral("Quit Tarvel Monitor"));
    ASSERT_NE(quit, nullptr);
    EXPECT_TRUE(quit->isVisibleTo(&view));
    int asked = 0;
    // The button only asks; the request is counted here, and one click must lead to exactly one.
    QObject::connect(&app->menuBar(), &MonitorMenuBarController::quitRequested, [&] { ++asked; });
    quit->click();
    EXPECT_EQ(asked, 1);
}

TEST_F(MenuBarTest, ChildPopoverListsThreeOfFiveItemsAndCollapsesOneRuntime)
{
    launch(QStringLiteral("child"));
    startServer();
    // Four distinct models and the parent's running catalog application make five.
    served.runningModels = {model(QStringLiteral("a"), QStringLiteral("llama3"), QStringLiteral("Ollama")),
                            model(QStringLiteral("b"), QStringLiteral("gpt-5"), QStringLiteral("ChatGPT")),
                            model(QStringLiteral("c"), QStringLiteral("qwen"), QStringLiteral("LM Link")),
                            model(QStringLiteral("d"), QStringLiteral("mlx"), QString())};
    pollParent();
    // The applications are waited for on their own, as having the snapshot does not mean they have
    // arrived.
    ASSERT_TRUE(test::spinUntil([&] { return !app->childRuntime()->additionalApplications().empty(); }));
    MonitorMenuBarView& view = openPopover();
    test::settle();
    QStringList texts = shownTexts(view);
    EXPECT_TRUE(texts.contains(QStringLiteral("5"))) << texts.join(u'|').toStdString();
    // Three rows have two dividers, as these stand between rows and not after the last one.
    EXPECT_EQ(shownCount(view, QStringLiteral("aiRow")), 3);
    EXPECT_EQ(shownCount(view, QStringLiteral("aiDivider")), 2);
    // The model gpt-5 of the runtime ChatGPT is titled "Codex", not by its runtime.
    EXPECT_TRUE(texts.contains(QStringLiteral("Codex")));
    EXPECT_FALSE(texts.contains(QStringLiteral("LM Studio")));  // the fifth is counted, not listed

    // Three models of one runtime are one item, titled by it and detailed by the first.
    served.runningModels = {model(QStringLiteral("1"), QStringLiteral("llama3:8b"), QStringLiteral("Ollama")),
                            model(QStringLiteral("2"), QStringLiteral("gemma"), QStringLiteral("Ollama")),
                            model(QStringLiteral("3"), QStringLiteral("phi"), QStringLiteral("Ollama"))};
    pollParent();
    // The popover stays open, so this also checks that an existing view takes over a new list.
    ASSERT_TRUE(test::spinUntil([&] { return app->childRuntime()->snapshot()->aiModels.size() == 3; }));
    test::settle();
    texts = shownTexts(view);
    // Two items: the three Ollama models as one, and the application LM Studio, which now fits in
    // the list.
    EXPECT_TRUE(texts.contains(QStringLiteral("2"))) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts.count(QStringLiteral("Ollama")), 1);
    EXPECT_TRUE(texts.contains(QStringLiteral("llama3:8b")));
    EXPECT_FALSE(texts.contains(QStringLiteral("gemma")));
    EXPECT_TRUE(texts.contains(QStringLiteral("LM Studio")));
    EXPECT_TRUE(texts.contains(QStringLiteral("アプリを検出")));
    EXPECT_EQ(shownCount(view, QStringLiteral("aiDivider")), 1);
}

TEST_F(MenuBarTest, ZeroMemoryReadsAsDashOnBothSides)
{
    launch(QStringLiteral("child"));
    startServer();
    // Totals of zero must not be divided by: the amounts read as dashes and the share as "0%".
    served.memoryUsedBytes = 0;
    served.memoryTotalBytes = 0;
    served.storageTotalBytes = 0;
    pollParent();
    MonitorMenuBarView& view = openPopover();
    const QStringList texts = shownTexts(view);
    EXPECT_TRUE(texts.contains(QStringLiteral("— / —"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& text) {
        return text.startsWith(QStringLiteral("— / —・スワップ使用量 "));
    }));
    EXPECT_TRUE(texts.contains(QStringLiteral("0%")));
    EXPECT_TRUE(texts.contains(QStringLiteral("最終更新 ") + QLocale(QStringLiteral("ja")).toString(
                                   app->childRuntime()->lastUpdated()->toLocalTime().time(), QLocale::ShortFormat)));
}

TEST_F(MenuBarTest, MemoryCountsTheDashboardsGigabytesAndSwapItsOwn)
{
    launch(QStringLiteral("child"));
    startServer();
    // The same 12 times 2^30 bytes, or 12,884,901,888, is used for memory and swap to show the two
    // units: divided by 2^30 it reads 12.0, divided by 10^9 it reads 12.9.
    served.memoryUsedBytes = 12ull << 30;
    served.memoryTotalBytes = 32ull << 30;
    served.swapUsedBytes = 12ull << 30;
    served.storageUsedBytes = 500'000'000'000;
    served.storageTotalBytes = 1'000'000'000'000;
    pollParent();
    MonitorMenuBarView& view = openPopover();
    const QStringList texts = shownTexts(view);
    // The memory pair counts 2^30 bytes to the gigabyte, as the dashboards do; the swap
    // beside it and the storage tile keep decimal units.
    EXPECT_TRUE(texts.contains(QStringLiteral("12.0 GB / 32.0 GB"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("12.0 GB / 32.0 GB・スワップ使用量 12.9 GB")))
        << texts.join(u'|').toStdString();
    // Stays in gigabytes at a thousand and does not change to a larger unit.
    EXPECT_TRUE(texts.contains(QStringLiteral("500.0 GB / 1000.0 GB")));
}

TEST(MenuAIItems, TitlesFollowTheRuntimeAndCodexIsOneItem)
{
    test::widgetApplication();
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("d.conf")));
    MonitorSettings::setDisplayLanguageText(defaults, QStringLiteral("ja"));
    // Five entries go in. The first two both count as Codex, by a name match that ignores case,
    // and become one; the model without a runtime is titled by its name; the application that is
    // not running is dropped.
    const std::vector<MenuAIItem> items = MonitorMenuBarView::aiItems(
        {model(QStringLiteral("1"), QStringLiteral("Codex (Service)"), QStringLiteral("ChatGPT")),
         model(QStringLiteral("2"), QStringLiteral("my-CODEX-tool"), QStringLiteral("Other")),
         model(QStringLiteral("3"), QStringLiteral("bare"), QString())},
        {{QStringLiteral("x"), QStringLiteral("Quiet App"), false, {}, {}},
         {QStringLiteral("y"), QStringLiteral("LM Studio"), true, {}, {}}},
        TarvelLocalization(defaults));
    ASSERT_EQ(items.size(), 3u);
    // The first model of a group gives the item its id and its detail text.
    EXPECT_EQ(items[0], (MenuAIItem{QStringLiteral("model:1"), QStringLiteral("Codex"), QStringLiteral("Codex (Service)")}));
    EXPECT_EQ(items[1], (MenuAIItem{QStringLiteral("model:3"), QStringLiteral("bare"), QStringLiteral("bare")}));
    EXPECT_EQ(items[2], (MenuAIItem{QStringLiteral("application:y"), QStringLiteral("LM Studio"),
                                    QStringLiteral("アプリを検出")}));
}

TEST(MenuBarPopoverPlacement, AgainstTheIconInsideTheScreenOrInTheCorner)
{
    const QRect screen(0, 0, 1920, 1080);
    // The margin is 6 pixels to the icon and to the screen's edge. For the icon at 1000, the
    // centre is 1011, and 1011 - 180 = 831; its lower edge is 24, and 24 + 6 = 30. For the icon at
    // 1890, centring would give 1721, which is held back to 1554. Above the bottom panel the top
    // is 1056 - 6 - 420 = 630.
    const QSize size(360, 420);
    // A top panel: below the icon, centred on it.
    EXPECT_EQ(MonitorMenuBarController::popoverPosition(QRect(1000, 0, 24, 24), size, screen), QPoint(831, 30));
    // Near the right edge: kept inside the screen.
    EXPECT_EQ(MonitorMenuBarController::popoverPosition(QRect(1890, 0, 24, 24), size, screen).x(), 1920 - 360 - 6);
    // A bottom panel: above the icon.
    EXPECT_EQ(MonitorMenuBarController::popoverPosition(QRect(1000, 1056, 24, 24), size, screen).y(), 1056 - 6 - 420);
    // No rectangle from the tray: the top right corner.
    EXPECT_EQ(MonitorMenuBarController::popoverPosition(QRect(), size, screen), QPoint(1920 - 360 - 6, 6));
}

TEST_F(MenuBarTest, ThePopoverStandsAgainstABottomTrayAtTheSizeItShowsWith)
{
    launch(QStringLiteral("parent"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The icon is 24 pixels high and its last row is the last row of the available screen, hence
    // 23 and not 24.
    const QRect icon(screen.center().x() - 12, screen.bottom() - 23, 24, 24);
    // Replaces the rectangle the tray would report, and has to be set before the popover opens and
    // is placed.
    app->menuBar().setIconGeometry([icon] { return icon; });
    QWidget& popover = app->menuBar().popover();
    openPopover();
    // A few turns of the event loop let posted layout and resize events take effect.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ASSERT_LT(popover.height(), screen.height() - 40) << "the screen is too small to tell";
    // QRect::bottom() is the last row inside, so one more is the first row below; with the gap of
    // 6 that must be the icon's top.
    EXPECT_EQ(popover.geometry().bottom() + 1 + 6, icon.top()) << popover.geometry().top() << " " << popover.height();

    // Its content grows while it is open (the first measurement arrives): it stays on the tray.
    if (!app->runtime().monitor().snapshot().isAvailable) {
        const int before = popover.height();
        ASSERT_TRUE(test::spinUntil([&] { return app->runtime().monitor().snapshot().isAvailable; }));
        // A changed height is waited for, since the position would hold trivially if the popover
        // had kept its size.
        ASSERT_TRUE(test::spinUntil([&] { return popover.height() != before; })) << "nothing changed its size";
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(popover.geometry().bottom() + 1 + 6, icon.top());
    }
}

TEST_F(MenuBarTest, TheDashboardSettingsButtonOpensTheSettingsSheet)
{
    launch(QStringLiteral("parent"));
    auto* content = qobject_cast<ContentView*>(app->window().centralWidget());
    ASSERT_NE(content, nullptr);
    // Emits the signal the dashboard's button stands behind, so what is checked is the connection
    // from the dashboard to the sheet in the window.
    emit content->settingsRequested();
    EXPECT_NE(app->window().findChild<MonitorSettingsView*>(), nullptr);
}

// A reader finds the open popover and the open tray menu beside the program's windows, and
// the keyboard lands in the popover, goes round its buttons and closes it with Escape.
TEST_F(MenuBarTest, OpenPopoverAndMenuAreInTheTreeAndTheKeyboardGoesRoundThePopover)
{
    test::widgetApplication();
    DashboardAccessibility::install();
    launch(QStringLiteral("parent"));
    // The children of the application's accessible object are the top-level windows a screen
    // reader can reach.
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    // Read afresh on each call, because the list changes as the popover and the menu open and
    // close.
    const auto windows = [&] {
        QList<QObject*> list;
        for (int i = 0; i < application->childCount(); ++i)
            list << application->child(i)->object();
        return list;
    };
    QWidget& popover = app->menuBar().popover();
    EXPECT_FALSE(windows().contains(&popover));

    openPopover();
    test::settle();
    ASSERT_TRUE(windows().contains(&popover));
    // Looking up a window's index must agree with its place when the children are counted through,
    // or a reader would lose its position.
    EXPECT_EQ(application->indexOfChild(QAccessible::queryAccessibleInterface(&popover)),
              windows().indexOf(&popover));
    const test::AccessibleTree tree(popover);
    EXPECT_TRUE(tree.faults.isEmpty()) << tree.faults.join(u'\n').toStdString() << "\n" << tree.listing().toStdString();
    EXPECT_GT(tree.names(tree.shown()).size(), 5) << tree.listing().toStdString();
    // The three figure tiles' bars read as levels with their figures.
    int levels = 0;
    // The role alone is not enough: without a value interface a reader could announce a bar but
    // not its figure.
    for (const test::AccessibleNode* n : tree.shown())
        if (n->node->role() == QAccessible::ProgressBar && n->node->valueInterface())
            ++levels;
    EXPECT_EQ(levels, 3) << tree.listing().toStdString();
    const QStringList keyboard = test::keyboardPathFaults(popover, tree);
    EXPECT_TRUE(keyboard.isEmpty()) << keyboard.join(u'\n').toStdString();

    // Focus is in the popover on its first button, and Tab goes round its buttons.
    const QList<QWidget*> path = DashboardAccessibility::keyboardPath(popover);
    // With fewer than two controls, going round would show nothing.
    ASSERT_GE(path.size(), 2);
    EXPECT_EQ(QApplication::focusWidget(), path.first());
    for (QWidget* control : path)
        EXPECT_NE(qobject_cast<QAbstractButton*>(control), nullptr);
    // The expected round ends where it began, so Tab must wrap from the last button to the first
    // instead of leaving the popover.
    QList<QWidget*> round = path;
    round << path.first();
    EXPECT_EQ(test::tabThrough(popover), round);

    // Sent to the focused button and not to the popover: a key press that a widget leaves alone
    // passes on to its parent, and the popover has to get it that way.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &escape);
    EXPECT_FALSE(popover.isVisible());
    EXPECT_FALSE(windows().contains(&popover));

    // The tray menu, while open.
    QMenu* menu = nullptr;
    // The menu is searched for among the top-level widgets; asking for actions leaves out menus
    // that are empty.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(widget); m && !m->actions().isEmpty())
            menu = m;
    ASSERT_NE(menu, nullptr);
    // popup() returns at once, where exec() would block the test until the menu closed.
    menu->popup(QPoint(10, 10));
    test::settle();
    ASSERT_TRUE(windows().contains(menu));
    QAccessibleInterface* menuNode = QAccessible::queryAccessibleInterface(menu);
    ASSERT_GT(menuNode->childCount(), 0);
    for (int i = 0; i < menuNode->childCount(); ++i) {
        QAccessibleInterface* row = menuNode->child(i);
        // Separators and hidden rows have nothing to announce, so a name is asked of the remaining
        // rows.
        if (!row->state().invisible && row->role() != QAccessible::Separator) {
            EXPECT_FALSE(row->text(QAccessible::Name).isEmpty()) << i;
        }
    }
    menu->close();
}

}  // namespace
