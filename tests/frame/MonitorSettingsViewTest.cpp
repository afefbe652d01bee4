/*
 * Drives the settings sheet through its own controls and checks what it shows, what it writes to
 * the stored defaults and which effects follow. A test usually seeds the defaults, opens the
 * sheet, finds a control by its translated accessible name, acts on it, then reads the defaults,
 * the language store or the sheet again. The sheet, the language store and the sleep prevention
 * share one defaults object, so a value written by one can be seen by the others. Stored values
 * change at once, while language changes and D-Bus replies arrive through the event loop, so those
 * checks spin first.
 */
#include "app/core/texts/TarvelLanguageStore.h"
#include "app/core/MonitorSettings.h"
#include "app/core/texts/TarvelLocalization.h"
#include "app/frame/settings/MonitorSettingsView.h"
#include "app/dashboards/kit/FocusRing.h"
#include "app/frame/MonitorSleepPrevention.h"
#include "platform/linux/LogindIdleSleepInhibitor.h"
#include "tests/dashboards/AccessibleTree.h"
#include "tests/support/LogindStandIn.h"
#include "tests/support/Widgets.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// Member order matters here: members are built top down and destroyed bottom up. The sheet
// therefore goes before the sleep prevention it refers to and before its parent window, and the
// defaults go before the folder that holds their file.
class MonitorSettingsViewTest : public ::testing::Test {
protected:
    // Opens the sheet over a window, the way the app presents it.
    MonitorSettingsView& open(std::shared_ptr<IdleSleepInhibitor> inhibitor = nullptr)
    {
        // Replaces the previous sleep prevention, to which an earlier sheet would still refer. A
        // test that opens a second sheet resets the first one beforehand.
        prevention = std::make_unique<MonitorSleepPrevention>(std::move(inhibitor), defaults);
        // Monitoring is on before the sheet exists, so in the sleep tests the toggle is the only
        // condition that changes.
        prevention->isMonitoring = true;
        sheet = std::make_unique<MonitorSettingsView>(defaults, languageStore, *prevention, &window);
        sheet->open();
        return *sheet;
    }

    // The keys are the Japanese texts themselves. The lookup uses the language the store has now,
    // which can lag behind the stored choice until the event loop has run.
    QString text(const char* key) const
    {
        return TarvelLocalization::localized(QString::fromUtf8(key), languageStore.language());
    }
    // Finds a control of the current sheet by its translated name, so it must be called again
    // after a language change: the name differs then, and a pointer from before may belong to
    // replaced widgets. The type argument tells apart widgets of different classes; without it any
    // QWidget with that name will do.
    template <typename T = QWidget>
    T* control(const char* key) const
    {
        return findByAccessibleName<T>(sheet.get(), text(key));
    }
    // Treats an alert that exists but is hidden like no alert, so tests can compare with nullptr
    // in both cases.
    QMessageBox* shownAlert() const
    {
        QMessageBox* alert = sheet->restartAlert();
        return alert && alert->isVisible() ? alert : nullptr;
    }
    // Presses the alert's close button and waits until the sheet has let go of the alert. Without
    // that wait, a following shownAlert() could find the old alert and pass for a new one. An
    // ASSERT in here leaves only this helper, not the calling test.
    void closeAlert()
    {
        // Wide enough for its whole title beside the window's buttons.
        QMessageBox* alert = sheet->restartAlert();
        // The title is measured in bold, wider than the alert's normal font, with 100 pixels added
        // for the window buttons. A title of 180 pixels would need an alert at least 280 wide.
        QFont bold = alert->font();
        bold.setBold(true);
        EXPECT_GE(alert->width(), QFontMetrics(bold).horizontalAdvance(alert->windowTitle()) + 100);
        findByAccessibleName<QPushButton>(sheet->restartAlert(), text("閉じる"))->click();
        ASSERT_TRUE(spinUntil([&] { return sheet->restartAlert() == nullptr; }));
    }

    QApplication& application = widgetsApplication();  // before any widget
    // A fresh folder for each test keeps stored values from leaking between tests and away from
    // the user's own settings.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.conf"))};
    TarvelLanguageStore languageStore{defaults};
    QMainWindow window;
    std::unique_ptr<MonitorSleepPrevention> prevention;
    std::unique_ptr<MonitorSettingsView> sheet;
};

TEST_F(MonitorSettingsViewTest, NothingStoredShowsTheDefaults)
{
    MonitorSettingsView& view = open();
    EXPECT_TRUE(control<QRadioButton>("親機")->isChecked());
    EXPECT_FALSE(control<QRadioButton>("子機")->isChecked());
    EXPECT_EQ(control<QComboBox>("同時利用台数")->currentText(), text("最大3台"));
    EXPECT_EQ(control<QComboBox>("同時利用台数")->count(), 3);
    EXPECT_FALSE(control<QCheckBox>("15分以上の接続を許可")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("システムスリープを防止")->isChecked());
    // With no stored language the sheet follows the system, so the expectation is worked out from
    // the machine running the test and holds on Japanese and other systems alike.
    const bool systemJapanese = TarvelLanguage::systemDefault() == TarvelLanguage::japanese;
    EXPECT_EQ(control<QRadioButton>("日本語")->isChecked(), systemJapanese);
    EXPECT_EQ(control<QRadioButton>("英語")->isChecked(), !systemJapanese);
    EXPECT_EQ(view.languageCode(), systemJapanese ? u"ja" : u"en");
    // isVisibleTo asks whether the section would show along with the sheet, so the answer doesn't
    // depend on the window really being on screen.
    EXPECT_TRUE(control("子機の利用台数")->isVisibleTo(&view));
    EXPECT_TRUE(control("親機の動作")->isVisibleTo(&view));
    EXPECT_EQ(view.windowTitle(), text("設定"));

    EXPECT_EQ(view.windowModality(), Qt::WindowModal);
    EXPECT_EQ(view.parentWidget(), &window);
    // Asks for less than the minimum on both axes; Qt raises each to its bound, so 100 x 100
    // becomes 420 x 280.
    view.resize(100, 100);
    EXPECT_EQ(view.size(), QSize(420, 280)) << "the sheet shrank below its minimum";
    // Lightness runs from 0 to 255, so these two bounds demand a dark background under light text
    // without fixing exact colours.
    EXPECT_LT(view.palette().color(QPalette::Window).lightness(), 60);
    EXPECT_GT(view.palette().color(QPalette::WindowText).lightness(), 200);

    // Checks for the presence of the keys, because reading a value could return a default and hide
    // that something had been stored.
    for (const QString& key : {MonitorSettings::appRoleKey, MonitorSettings::sessionLimitKey,
                               MonitorSettings::longSessionAllowedKey, MonitorSettings::preventSystemSleepKey,
                               MonitorSettings::displayLanguageKey})
        EXPECT_FALSE(defaults.contains(key)) << "opening the sheet wrote " << key.toStdString();
}

TEST_F(MonitorSettingsViewTest, StoredValuesAreShownAndOddOnesClampedOrUnselected)
{
    MonitorSettings::setSessionLimit(defaults, 1);
    MonitorSettings::setAllowsLongSession(defaults, true);
    MonitorSettings::setPreventsSystemSleep(defaults, true);
    // Written straight to the key because "server" is neither of the roles the sheet offers.
    defaults.setValue(MonitorSettings::appRoleKey, QStringLiteral("server"));
    MonitorSettingsView& view = open();
    EXPECT_EQ(control<QComboBox>("同時利用台数")->currentText(), text("最大1台"));
    EXPECT_TRUE(control<QCheckBox>("15分以上の接続を許可")->isChecked());
    EXPECT_TRUE(control<QCheckBox>("システムスリープを防止")->isChecked());
    // A role written elsewhere: no segment, but the parent's description and sections.
    EXPECT_FALSE(control<QRadioButton>("親機")->isChecked());
    EXPECT_FALSE(control<QRadioButton>("子機")->isChecked());
    EXPECT_TRUE(control("親機の動作")->isVisibleTo(&view));

    // A limit outside 1...3 shows the limit the server admits by.
    defaults.setValue(MonitorSettings::sessionLimitKey, 7);
    // The sheet is already open, so this also shows that it follows outside changes to the
    // defaults without being reopened: 7 is shown as 3, and 0 below as 1.
    EXPECT_EQ(control<QComboBox>("同時利用台数")->currentText(), text("最大3台"));
    defaults.setValue(MonitorSettings::sessionLimitKey, 0);
    EXPECT_EQ(control<QComboBox>("同時利用台数")->currentText(), text("最大1台"));
    EXPECT_EQ(shownAlert(), nullptr) << "showing stored values raised the restart alert";
}

TEST_F(MonitorSettingsViewTest, LongSessionToggleAsksForARestartBothWaysAndTheLimitDoesNot)
{
    open();
    auto* limit = control<QComboBox>("同時利用台数");
    // The user picks the first entry of the popup. (A synthetic key event would leave Qt an
    // input device that outlives the static application and crashes the exit.)
    limit->setCurrentIndex(0);
    // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex, so
    // the test sends it by hand. Index 0 is the entry for one session, hence the stored 1.
    emit limit->activated(0);
    EXPECT_EQ(defaults.integer(MonitorSettings::sessionLimitKey), 1);
    EXPECT_EQ(shownAlert(), nullptr) << "the session limit asked for a restart";

    auto* toggle = control<QCheckBox>("15分以上の接続を許可");
    toggle->click();
    EXPECT_EQ(defaults.boolean(MonitorSettings::longSessionAllowedKey), true);
    // Read right after the click without running the event loop, so the alert has to be up by the
    // time the click returns.
    QMessageBox* alert = shownAlert();
    ASSERT_NE(alert, nullptr) << "turning it on showed no alert";
    EXPECT_TRUE(alert->text().contains(text("再起動が必要です"))) << alert->text().toStdString();
    EXPECT_EQ(alert->informativeText(),
              text("設定を変更しました。本アプリを再起動してください。再起動するまで変更は反映されません。"));
    EXPECT_EQ(alert->buttons().size(), 1);
    // The first alert must be gone before the second click, or the check after that click could be
    // met by this one.
    closeAlert();
    EXPECT_TRUE(sheet->isVisible()) << "closing the alert closed the sheet";

    toggle->click();
    EXPECT_EQ(defaults.boolean(MonitorSettings::longSessionAllowedKey), false);
    ASSERT_NE(shownAlert(), nullptr) << "turning it off showed no alert";
    closeAlert();
}

TEST_F(MonitorSettingsViewTest, SleepToggleTakesAndReleasesTheIdleLockAtOnce)
{
    SKIP_WITHOUT_STAND_IN();
    LogindStandIn logind;
    ASSERT_TRUE(logind.running());
    open(std::make_shared<LogindIdleSleepInhibitor>(logind.connection()));
    // Requests and releases travel over D-Bus, so the number of held locks is polled until it
    // reaches n instead of being read once.
    const auto locksAre = [&](size_t n) { return spinUntil([&] { return logind.inhibitors().size() == n; }); };

    auto* toggle = control<QCheckBox>("システムスリープを防止");
    toggle->click();
    EXPECT_EQ(defaults.boolean(MonitorSettings::preventSystemSleepKey), true);
    ASSERT_TRUE(locksAre(1)) << "turning the toggle on took no idle lock";
    // In logind's terms, "idle" inhibits only the automatic idle action, and "block" holds it off
    // for as long as the lock lasts, whereas "delay" would only postpone it.
    EXPECT_EQ(logind.inhibitors()[0].what, "idle");
    EXPECT_EQ(logind.inhibitors()[0].mode, "block");

    toggle->click();
    EXPECT_TRUE(locksAre(0)) << "turning the toggle off kept the lock";
    // One request for the whole on and off cycle: switching off gives the held lock back and
    // doesn't call Inhibit again.
    EXPECT_EQ(logind.inhibitCalls(), 1);
}

// The box must never stand ticked while nothing keeps the machine awake without saying so.
TEST_F(MonitorSettingsViewTest, ARefusedSleepLockIsShownBesideTheToggleWhileItLasts)
{
    SKIP_WITHOUT_STAND_IN();
    LogindStandIn busWithoutLogind(false);
    // A logind that turns the caller down, as a policy may.
    LogindStandIn refusingLogind;
    ASSERT_TRUE(refusingLogind.running());
    QDBusMessage refuse = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddMethod"));
    // The arguments are the interface, the method name, the input signature, the output signature
    // and the Python body. Four strings go in and a file descriptor would come out, but the body
    // raises an error, so the caller gets AccessDenied and no descriptor.
    refuse << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("Inhibit") << QStringLiteral("ssss")
           << QStringLiteral("h")
           << QStringLiteral("raise dbus.exceptions.DBusException('Access denied', "
                             "name='org.freedesktop.DBus.Error.AccessDenied')");
    // Waits for the mock's answer. Had the change failed, Inhibit would still behave as before and
    // the last case would no longer test a refusal.
    ASSERT_EQ(refusingLogind.connection().call(refuse).type(), QDBusMessage::ReplyMessage);
    const struct {
        const char* name;
        // A QDBusConnection made from a name that was never connected is a valid object that
        // reports itself as disconnected, which is how the first case gets by without a bus.
        QDBusConnection bus;
        QString japanese, english;
    } cases[] = {
        {"no system bus", QDBusConnection(QStringLiteral("tarvel-no-system-bus")),
         QStringLiteral("システムバスに接続できないため、スリープを防止できません。"),
         QStringLiteral("Sleep cannot be prevented: the system bus cannot be reached.")},
        {"nobody on the bus grants the lock", busWithoutLogind.connection(),
         QStringLiteral("システムがスリープの防止を拒否したため、スリープを防止できません。"),
         QStringLiteral("Sleep cannot be prevented: the system refused it.")},
        {"logind refuses", refusingLogind.connection(),
         QStringLiteral("システムがスリープの防止を拒否したため、スリープを防止できません。"),
         QStringLiteral("Sleep cannot be prevented: the system refused it.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case ended in English, so each round puts back both the stored choice and
        // the store's language, then waits for the change before opening a sheet whose controls
        // are looked up by Japanese names.
        MonitorSettings::setDisplayLanguageText(defaults, QStringLiteral("ja"));
        languageStore.applyLanguage(TarvelLanguage::japanese);
        ASSERT_TRUE(spinUntil([&] { return languageStore.language() == TarvelLanguage::japanese; }));
        MonitorSettingsView& view = open(std::make_shared<LogindIdleSleepInhibitor>(c.bus));
        // Gives an empty string when the label is missing or hidden, its text when shown, and a
        // marker when it is shown without text, so a visible blank line can't pass for no notice.
        const auto notice = [&]() -> QString {
            auto* label = view.findChild<QLabel*>(QStringLiteral("sleepRefusal"));
            if (!label || !label->isVisibleTo(&view))
                return QString();
            // An empty line would still open a gap under the toggle.
            return label->text().isEmpty() ? QStringLiteral("(an empty line)") : label->text();
        };
        EXPECT_EQ(notice(), QString()) << "shown before the lock was asked for";

        control<QCheckBox>("システムスリープを防止")->click();
        ASSERT_TRUE(spinUntil([&] { return notice() == c.japanese; })) << notice().toStdString();
        // The reason must also be the toggle's accessible description, so a screen reader on the
        // checkbox meets it without having to find the label.
        QAccessibleInterface* toggle = QAccessible::queryAccessibleInterface(control<QCheckBox>("システムスリープを防止"));
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->text(QAccessible::Description), c.japanese);

        // The refusal still stands, so the notice has to be translated in place, without another
        // click on the toggle.
        view.selectLanguage(QStringLiteral("en"));
        ASSERT_TRUE(spinUntil([&] { return notice() == c.english; })) << notice().toStdString();

        // Looked up again because the checkbox now goes by its English name.
        control<QCheckBox>("システムスリープを防止")->click();
        EXPECT_TRUE(spinUntil([&] { return notice().isEmpty(); })) << "kept after the toggle went off";
        // The sheet has to go first: the next open() replaces the sleep prevention it refers to.
        // The setting is then cleared so that the next sheet starts unticked and its first click
        // turns the toggle on, even if a check in this round failed.
        sheet.reset();
        MonitorSettings::setPreventsSystemSleep(defaults, false);
    }
}

TEST_F(MonitorSettingsViewTest, ChoosingTheLanguageByKeyboardKeepsTheFocusOnTheChoice)
{
    FocusRing::install();
    MonitorSettingsView& view = open();
    view.activateWindow();
    // Qt gives keyboard focus only inside the active window, so setting focus before this point
    // would not be reflected in QApplication::focusWidget().
    ASSERT_TRUE(spinUntil([&] { return view.isActiveWindow(); }));
    auto* english = findByAccessibleName<QRadioButton>(&view, text("英語"));
    ASSERT_NE(english, nullptr);
    // The Tab reason marks this as focus from the keyboard, the case in which the ring is
    // expected.
    english->setFocus(Qt::TabFocusReason);
    english->click();
    ASSERT_TRUE(spinUntil([&] { return languageStore.language() == TarvelLanguage::english; }));
    settle();
    // The button is searched for anew under its English name, since the language change rebuilds
    // the sheet; the earlier pointer must not be used from here on.
    auto* now = findByAccessibleName<QRadioButton>(&view, QStringLiteral("English"));
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), now);
    EXPECT_EQ(FocusRing::ringedWidget(), now) << "the ring stays with the keyboard's place";
}

// Two choices made before the event loop runs must collapse into one announcement. Storing happens
// at once for each click, but publishing is deferred, so only the later choice reaches the
// listeners.
TEST_F(MonitorSettingsViewTest, QuickLanguageChoicesEndWithTheLastOneInEnglish)
{
    MonitorSettingsView& view = open();
    std::vector<TarvelLanguage> published;
    QObject::connect(&languageStore, &TarvelLanguageStore::languageChanged,
                     [&](TarvelLanguage language) { published.push_back(language); });

    // Nothing runs the event loop between the two clicks, so the store still has its old language
    // and both buttons are found by names in that language.
    findByAccessibleName<QRadioButton>(&view, TarvelLocalization::localized(QStringLiteral("日本語"), languageStore.language()))
        ->click();
    findByAccessibleName<QRadioButton>(&view, TarvelLocalization::localized(QStringLiteral("英語"), languageStore.language()))
        ->click();
    // Checked before any spinning, which shows that the choice is stored directly and not along
    // with the deferred change.
    EXPECT_EQ(defaults.string(MonitorSettings::displayLanguageKey), u"en");
    ASSERT_TRUE(spinUntil([&] { return languageStore.language() == TarvelLanguage::english; }));
    // Lets late events arrive before counting; a second announcement would otherwise come after
    // the check and go unnoticed.
    settle();
    ASSERT_EQ(published.size(), 1u) << "the overtaken choice was published too";
    EXPECT_EQ(published[0], TarvelLanguage::english);

    EXPECT_EQ(view.languageCode(), u"en");
    EXPECT_EQ(view.locale().language(), QLocale::English);
    EXPECT_EQ(view.windowTitle(), u"Settings");
    EXPECT_NE(findByAccessibleName<QPushButton>(&view, QStringLiteral("Close")), nullptr);
    EXPECT_NE(findByAccessibleName(&view, QStringLiteral("Parent behavior")), nullptr);
    EXPECT_TRUE(findByAccessibleName<QRadioButton>(&view, QStringLiteral("English"))->isChecked());
    EXPECT_EQ(findByAccessibleName<QPushButton>(&view, QStringLiteral("閉じる")), nullptr) << "Japanese texts stayed";

    // An unsupported code has to leave the earlier choice in place: "en" stays stored, not "fr"
    // and not nothing.
    view.selectLanguage(QStringLiteral("fr"));
    EXPECT_EQ(defaults.string(MonitorSettings::displayLanguageKey), u"en") << "an unknown language was stored";
}

TEST_F(MonitorSettingsViewTest, CloseDismissesTheSheet)
{
    MonitorSettingsView& view = open();
    ASSERT_TRUE(view.isVisible());
    control<QPushButton>("閉じる")->click();
    EXPECT_FALSE(view.isVisible());
}

// Screenshots of the real window, in both languages, for a person to look at:
// TARVEL_SCREENSHOT_DIR=... QT_QPA_PLATFORM=xcb xvfb-run MonitorSettingsViewTest
TEST_F(MonitorSettingsViewTest, Screenshots)
{
    const QString directory = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR");
    if (directory.isEmpty())
        GTEST_SKIP() << "set TARVEL_SCREENSHOT_DIR to take screenshots";
    window.resize(900, 760);
    window.show();
    // No system bus: the sleep toggle, once on, says it holds nothing.
    MonitorSettingsView& view =
        open(std::make_shared<LogindIdleSleepInhibitor>(QDBusConnection(QStringLiteral("tarvel-no-system-bus"))));
    for (const char* language : {"ja", "en"}) {
        view.selectLanguage(QString::fromLatin1(language));
        spinUntil([&] { return view.languageCode() == QLatin1String(language); });
        settle();
        // Grabs the pixels from the screen instead of rendering the widgets again, so the picture
        // shows what the window system really displays. That is why the windows are shown and
        // settled first.
        const QPixmap shot = view.screen()->grabWindow(view.winId());
        EXPECT_TRUE(shot.save(QDir(directory).filePath(QStringLiteral("settings-%1.png").arg(QLatin1String(language)))));
    }
    // Checked toggles, the restart alert and the child's sheet.
    control<QCheckBox>("15分以上の接続を許可")->click();
    // click() calls the button directly and isn't held back by the restart alert already open from
    // the line above, so a single sheet shows both toggles ticked.
    control<QCheckBox>("システムスリープを防止")->click();
    settle();
    EXPECT_TRUE(view.screen()->grabWindow(view.winId()).save(QDir(directory).filePath(QStringLiteral("settings-on.png"))));
    ASSERT_NE(shownAlert(), nullptr);
    EXPECT_TRUE(view.screen()->grabWindow(shownAlert()->winId()).save(QDir(directory).filePath(QStringLiteral("restart-alert.png"))));
    // The alert was needed only for its own picture and would otherwise cover the child's sheet in
    // the next one. The loop ended in English, so these last pictures are in English.
    closeAlert();
    control<QRadioButton>("子機")->click();
    settle();
    EXPECT_TRUE(view.screen()->grabWindow(view.winId()).save(QDir(directory).filePath(QStringLiteral("settings-child.png"))));
}

// What a screen reader meets: every row read by its title, every text exposed, the whole
// sheet on Tab in reading order, in both languages, the names following the language at once.
TEST_F(MonitorSettingsViewTest, ControlsReadByTheirRowTitlesAndTabReachesThemInReadingOrder)
{
    DashboardAccessibility::install();  // as the program does before it makes any window
    window.show();
    MonitorSettingsView& view = open();
    ASSERT_TRUE(spinUntil([&] { return view.isVisible(); }));
    // Matches hiragana and katakana (3040 to 30ff) and the common kanji (4e00 to 9fff); one such
    // character in a name is enough.
    const QRegularExpression japanese(QStringLiteral("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]"));
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        view.selectLanguage(QString::fromLatin1(language));
        ASSERT_TRUE(spinUntil([&] { return view.languageCode() == QLatin1String(language); }));
        // The sheet is built afresh in the new language and shown once the event loop runs.
        const auto picker = [&]() -> QComboBox* {
            for (QComboBox* box : view.findChildren<QComboBox*>())
                if (box->isVisible())
                    return box;
            // Returning nullptr while no combo box is visible lets the caller poll. The box is
            // looked up at each call, so no pointer is kept across a rebuild of the sheet.
            return nullptr;
        };
        // The language store may announce the change more than once.
        settle();
        ASSERT_TRUE(spinUntil([&] { return picker() != nullptr; }));
        // Taken only once the rebuilt sheet has settled, since a tree taken earlier would describe
        // widgets that are about to be replaced.
        const AccessibleTree tree(view);
        EXPECT_TRUE(tree.faults.isEmpty()) << tree.faults.join(u'\n').toStdString() << "\n" << tree.listing().toStdString();

        QAccessibleInterface* sessions = QAccessible::queryAccessibleInterface(picker());
        ASSERT_NE(sessions, nullptr);
        EXPECT_EQ(sessions->text(QAccessible::Name), text("同時利用台数"));
        EXPECT_EQ(sessions->text(QAccessible::Value), picker()->currentText());
        // Segmented pickers: a group named by the row, one radio button per choice inside it,
        // the chosen one checked.
        for (const char* row : {"言語", "役割"}) {
            const auto nodes = tree.under(text(row));
            // Node 0 is the group and nodes 1 and 2 are its choices; the size is asserted because
            // all three are indexed below.
            ASSERT_GE(nodes.size(), 3u) << row;
            EXPECT_EQ(nodes[0]->node->role(), QAccessible::Grouping) << row;
            int checked = 0;
            for (const AccessibleNode* choice : {nodes[1], nodes[2]}) {
                EXPECT_EQ(choice->node->role(), QAccessible::RadioButton) << row;
                // The checked state is a single bit, so adding it up counts the ticked choices: 1
                // and 0 give 1, while none or both would give 0 or 2 and fail.
                checked += choice->node->state().checked;
            }
            EXPECT_EQ(checked, 1) << row;
        }
        for (const char* toggle : {"15分以上の接続を許可", "システムスリープを防止"})
            EXPECT_NE(control<QCheckBox>(toggle), nullptr) << toggle;
        // Only the English round can look for leftover Japanese. It covers the language choices
        // too, whose names are translated like the others.
        if (QLatin1String(language) == QLatin1String("en")) {
            for (const AccessibleTree* t : {&tree})
                for (const AccessibleNode* n : t->shown())
                    EXPECT_FALSE(n->node->text(QAccessible::Name).contains(japanese)) << n->path.toStdString();
        }

        const QStringList keyboard = keyboardPathFaults(view, tree);
        EXPECT_TRUE(keyboard.isEmpty()) << keyboard.join(u'\n').toStdString();
        // A segmented picker is one stop, on its chosen segment (arrow keys move within it).
        const QList<QWidget*> forward = tabThrough(view);
        // tabThrough ends where it began, so the first stop is appended: a path A, B, C is
        // expected as A, B, C, A.
        QList<QWidget*> expected = DashboardAccessibility::keyboardPath(view);
        expected << expected.first();  // and round again
        EXPECT_EQ(forward, expected);
        // Keyboard order alone would not show that the stop within a picker is the right segment,
        // so each visible checked button must be on the path.
        for (QButtonGroup* picker : view.findChildren<QButtonGroup*>()) {
            QAbstractButton* chosen = picker->checkedButton();
            if (chosen && chosen->isVisible()) {
                EXPECT_TRUE(expected.contains(chosen)) << chosen->text().toStdString();
            }
        }
        // Going backwards starts and ends at the same stop, so only the part between is turned
        // round: A, B, C, A becomes A, C, B, A.
        std::reverse(expected.begin() + 1, expected.end() - 1);
        EXPECT_EQ(tabThrough(view, true), expected);
    }

    // The arrow keys choose within a picker; its one Tab stop follows the choice.
    auto* parentRole = control<QRadioButton>("親機");
    auto* childRole = control<QRadioButton>("子機");
    parentRole->setFocus(Qt::TabFocusReason);
    // Sends the key straight to whichever widget has the focus at that moment, so the second press
    // goes to the button the first one moved to. Something must hold the focus before it is
    // called.
    const auto press = [](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
    };
    press(Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), childRole);
    EXPECT_TRUE(childRole->isChecked());
    // Moving with an arrow is already a choice: the role is stored without a further key to
    // confirm it.
    EXPECT_EQ(defaults.string(MonitorSettings::appRoleKey), u"child");
    // The stop has moved with the choice: the child's button is on the Tab path and the parent's
    // has left it.
    EXPECT_TRUE(DashboardAccessibility::keyboardPath(view).contains(childRole));
    EXPECT_FALSE(DashboardAccessibility::keyboardPath(view).contains(parentRole));
    press(Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), parentRole);
    EXPECT_EQ(defaults.string(MonitorSettings::appRoleKey), u"parent");

    // Enter presses the focused button, as Space does.
    auto* japaneseButton = control<QRadioButton>("日本語");
    // The loop ended in English, so pressing this button is a real change of language that the
    // wait below can observe.
    ASSERT_NE(japaneseButton, nullptr);
    japaneseButton->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(japaneseButton, &enter);
    EXPECT_TRUE(spinUntil([&] { return view.languageCode() == QLatin1String("ja"); }));
}

}  // namespace
