/*
 * Checks a monitor that compares a list of application definitions with the running processes and
 * keeps one status per definition. The tests put processes into a fake source, cause a check
 * through refresh() or start(), and then read the statuses, the change signal or the number of
 * reads. The display language sits in a settings file in a temporary folder and takes effect at
 * the next check, not when it is written. The last two tests need no monitor: they look at the
 * bundled catalog and at the decoder behind it, which gives up a whole document for one bad entry.
 */
#include "app/core/applications/AdditionalAIApplicationMonitor.h"
#include "app/core/MonitorSettings.h"
#include "app/core/texts/TarvelLanguage.h"
#include "platform/RunningApplications.h"
#include "platform/UserDefaults.h"
#include "tests/support/ManualTimers.h"
#include "tests/support/TestSupport.h"

#include <QTimeZone>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using Definition = AdditionalAIApplicationDefinition;

// The running applications a test sets, and how often the monitor asked for them.
class FakeRunningApplications : public RunningApplications {
public:
    std::vector<RunningApplication> runningApplications() override
    {
        // One check makes one call, so the timer test reads this count as the number of checks.
        ++reads;
        return running;
    }
    std::vector<RunningApplication> running;
    int reads = 0;
};

// Both test definitions carry this Japanese text as their support message. With the language set
// to "ja" it comes out unchanged; with "en" an English sentence is expected in its place.
const QString localMessage = QStringLiteral("起動の有無のみ監視します。モデル実行の負荷はCPU・メモリの表示で確認してください。");

Definition lmStudio()
{
    return {QStringLiteral("lm-studio"), QStringLiteral("LM Studio"), {QStringLiteral("lm-studio")},
            {QStringLiteral("LM Studio")}, Definition::MonitoringSupport::presenceOnly, localMessage};
}

Definition alpaca()
{
    // The id and the listed identifier differ here, and the "identifier" case below uses a name
    // that is not listed, so that case can only match through the identifier list.
    return {QStringLiteral("alpaca"), QStringLiteral("Alpaca"), {QStringLiteral("com.jeffser.Alpaca")},
            {QStringLiteral("Alpaca")}, Definition::MonitoringSupport::presenceOnly, localMessage};
}

class Monitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::application();
        // Set before a test builds its monitor, because the statuses carry a message in this
        // language from construction on, before the first check.
        defaults.setValue(MonitorSettings::displayLanguageKey, QStringLiteral("ja"));
    }

    std::vector<bool> runningFlags(const AdditionalAIApplicationMonitor& monitor) const
    {
        // The flags come in the order of the definitions, so a test can compare all of them at
        // once.
        std::vector<bool> flags;
        for (const auto& status : monitor.applications())
            flags.push_back(status.isRunning);
        return flags;
    }

    // Must stay above defaults, whose initialiser asks it for a path; in the reverse order of
    // destruction the settings object also goes before its folder is removed.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.conf"))};
    // Shared with the monitor, so a test can change the processes after the monitor was built.
    std::shared_ptr<FakeRunningApplications> apps = std::make_shared<FakeRunningApplications>();
};

TEST_F(Monitor, RunningApplicationMatchesByIdentifierOrElseByName)
{
    AdditionalAIApplicationMonitor monitor(std::vector{lmStudio(), alpaca()}, apps, defaults);
    const struct {
        const char* what;
        // The braces of a process hold its identifier, its name and its process id; the last field
        // stays at its default.
        std::vector<RunningApplication> running;
        std::vector<bool> expected;
    } cases[] = {
        {"nothing runs", {}, {false, false}},
        {"identifier", {{QStringLiteral("com.jeffser.Alpaca"), QStringLiteral("Alpaca AI"), 10, {}}}, {false, true}},
        {"name without a listed identifier", {{QStringLiteral("appimagekit-lmstudio"), QStringLiteral("LM Studio"), 11, {}}},
         {true, false}},
        {"name only, no identifier", {{QString(), QStringLiteral("Alpaca"), 12, {}}}, {false, true}},
        {"identifier only, no name", {{QStringLiteral("lm-studio"), QString(), 13, {}}}, {true, false}},
        {"case differs", {{QStringLiteral("LM-Studio"), QStringLiteral("lm studio"), 14, {}}}, {false, false}},
        {"neither set", {{QString(), QString(), 15, {}}}, {false, false}},
    };
    // One monitor goes through all the cases, so a check must also clear what the one before
    // found: "case differs" expects two false flags right after a case that left the first one
    // true.
    for (const auto& c : cases) {
        apps->running = c.running;
        monitor.refresh();
        EXPECT_EQ(runningFlags(monitor), c.expected) << c.what;
    }

    // An empty text in an entry's lists matches nothing: not every process without a desktop entry.
    Definition blank = lmStudio();
    // A null text equals the null identifier and name of the process below, so a plain list lookup
    // would report this entry as running.
    blank.bundleIdentifiers << QString();
    blank.applicationNames << QString();
    AdditionalAIApplicationMonitor withBlank(std::vector{blank}, apps, defaults);
    apps->running = {{QString(), QString(), 16, {}}};
    withBlank.refresh();
    EXPECT_EQ(runningFlags(withBlank), std::vector{false});
    ASSERT_EQ(monitor.applications().size(), 2u);
    // The first monitor was last refreshed with the "neither set" case, and the refresh of
    // withBlank does not touch it, so its second status is not running.
    EXPECT_EQ(monitor.applications()[1],
              (AdditionalAIApplicationStatus{QStringLiteral("alpaca"), QStringLiteral("Alpaca"), false,
                                             Definition::MonitoringSupport::presenceOnly, localMessage}));
}

TEST_F(Monitor, EmptyCatalogGivesEmptyListAtEveryCheck)
{
    // An empty list is a choice of its own and means that nothing is watched; std::nullopt would
    // load the bundled catalog instead.
    AdditionalAIApplicationMonitor monitor(std::vector<Definition>{}, apps, defaults);
    int published = 0;
    QObject::connect(&monitor, &AdditionalAIApplicationMonitor::applicationsChanged, [&] { ++published; });
    apps->running = {{QStringLiteral("lm-studio"), QStringLiteral("LM Studio"), 1, {}}};
    monitor.start();
    monitor.refresh();
    EXPECT_TRUE(monitor.applications().empty());
    EXPECT_EQ(published, 0);  // an empty list never changes
    monitor.stopTimer();
}

TEST_F(Monitor, PublishesOnlyACheckThatFoundAChange)
{
    AdditionalAIApplicationMonitor monitor(std::vector{lmStudio(), alpaca()}, apps, defaults);
    int published = 0;
    QObject::connect(&monitor, &AdditionalAIApplicationMonitor::applicationsChanged, [&] { ++published; });
    const RunningApplication studio{QStringLiteral("lm-studio"), QStringLiteral("LM Studio"), 1, {}};
    const RunningApplication other{QStringLiteral("org.gnome.Nautilus"), QStringLiteral("Files"), 2, {}};
    // The rows are one sequence and cannot be reordered: each check is compared with the statuses
    // the row before it left. "still running" gives no signal because the application was already
    // running one row earlier, and the language row gives one because the message is part of the
    // status.
    const struct {
        const char* what;
        std::vector<RunningApplication> running;
        const char* language;
        bool published;
    } cases[] = {
        {"nothing runs, as at the start", {}, "ja", false},
        {"an unwatched application starts", {other}, "ja", false},
        {"LM Studio starts", {other, studio}, "ja", true},
        {"still running", {studio}, "ja", false},
        {"the support message's language changes", {studio}, "en", true},
        {"LM Studio quits", {}, "en", true},
        {"still nothing", {}, "en", false},
    };
    for (const auto& c : cases) {
        // Zeroed before the setting is written, so a signal sent by the write itself would be
        // counted as well.
        published = 0;
        apps->running = c.running;
        defaults.setValue(MonitorSettings::displayLanguageKey, QString::fromLatin1(c.language));
        monitor.refresh();
        EXPECT_EQ(published, c.published ? 1 : 0) << c.what;
    }
}

TEST_F(Monitor, StartChecksAtOnceAndKeepsOneTimer)
{
    // Time moves only through advance(), so the 5-second period is tested without waiting.
    // Declared before the monitor so that it outlives the timer the monitor takes from it.
    test::ManualTimers timers;
    AdditionalAIApplicationMonitor monitor(std::vector{lmStudio()}, apps, defaults, timers.factory());
    EXPECT_EQ(apps->reads, 0);  // nothing is checked before start or refresh
    EXPECT_EQ(runningFlags(monitor), std::vector{false});

    apps->running = {{QStringLiteral("lm-studio"), QStringLiteral("LM Studio"), 1, {}}};
    // A second start checks again but must replace or keep the timer rather than add one: two
    // starts give two reads and one running timer.
    monitor.start();
    monitor.start();
    EXPECT_EQ(apps->reads, 2);
    EXPECT_TRUE(monitor.isTimerActive());

    // One timer: one more check per 5 seconds, not two.
    EXPECT_EQ(timers.running(), 1);
    // Both starts happened at the same moment, so a second timer would fire together with the
    // first and bring the count to 4 instead of 3 after 5000 ms.
    timers.advance(4999ms);
    EXPECT_EQ(apps->reads, 2);
    timers.advance(1ms);
    EXPECT_EQ(apps->reads, 3);
    timers.advance(5000ms);
    EXPECT_EQ(apps->reads, 4);

    // Stopped: statuses keep their last values; a new start checks at once.
    monitor.stopTimer();
    EXPECT_FALSE(monitor.isTimerActive());
    apps->running.clear();
    // The process list is already empty here, so true can only be the value kept from the last
    // check.
    EXPECT_EQ(runningFlags(monitor), std::vector{true});
    // Ten seconds would hold two periods if the timer still ran.
    timers.advance(10s);
    EXPECT_EQ(apps->reads, 4);
    monitor.start();
    EXPECT_EQ(apps->reads, 5);
    EXPECT_EQ(runningFlags(monitor), std::vector{false});
    monitor.stopTimer();
}

TEST_F(Monitor, SupportMessageFollowsTheLanguageAtTheNextCheck)
{
    AdditionalAIApplicationMonitor monitor(std::vector{lmStudio()}, apps, defaults);
    EXPECT_EQ(monitor.applications()[0].supportMessage, localMessage);
    defaults.setValue(MonitorSettings::displayLanguageKey, QStringLiteral("en"));
    // Writing the setting leaves the held statuses alone; the message is chosen during a check.
    EXPECT_EQ(monitor.applications()[0].supportMessage, localMessage);
    monitor.refresh();
    EXPECT_EQ(monitor.applications()[0].supportMessage,
              u"Only whether it runs is monitored. Check CPU and memory for model load.");
}

TEST_F(Monitor, WithoutDefinitionsTheBundledCatalogIsUsed)
{
    AdditionalAIApplicationMonitor monitor(std::nullopt, apps, defaults);
    const auto bundled = AdditionalAIApplicationCatalog::loadBundled();
    // Without this, two empty lists would be equal and the comparison below would prove nothing.
    EXPECT_FALSE(bundled.empty());
    EXPECT_EQ(monitor.definitions(), bundled);
    EXPECT_EQ(monitor.applications().size(), bundled.size());
}

TEST(AdditionalAIApplicationCatalog, BundledCatalogIsValidAndNamesNoApplicationKnownByName)
{
    const auto bundled = AdditionalAIApplicationCatalog::loadBundled();
    QSet<QString> ids;
    for (const Definition& d : bundled) {
        EXPECT_FALSE(ids.contains(d.id)) << d.id.toStdString();
        ids.insert(d.id);
        // An entry with both lists empty could never match a process.
        EXPECT_FALSE(d.bundleIdentifiers.isEmpty() && d.applicationNames.isEmpty()) << d.id.toStdString();
        // The lookup compares whole names with their case, so a longer name that merely contains
        // one of these would pass.
        for (const char* known : {"Claude", "ChatGPT", "Codex", "Cursor", "Gemini", "Perplexity", "Antigravity",
                                  "Grok", "Copilot", "Ollama"})
            EXPECT_FALSE(d.applicationNames.contains(QString::fromLatin1(known))) << known;
    }
}

TEST(AdditionalAIApplicationCatalog, OneBadEntryEmptiesTheWholeCatalog)
{
    // The bad entries below are made from this one by replacing a piece of its text, so a change
    // here must keep those pieces spelled as they are, or the replacement does nothing and the
    // entry stays valid.
    const QByteArray good = R"({"id":"a","displayName":"A","bundleIdentifiers":["a"],"applicationNames":["A"],)"
                            R"("monitoringSupport":"presenceOnly","supportMessage":"m","extra":1})";
    // The first entry is always the good one, so an empty result means that the bad second entry
    // took it down too.
    auto catalog = [&](const QByteArray& second) {
        return AdditionalAIApplicationCatalog::decodeApplications(R"({"schemaVersion":1,"applications":[)" + good + ","
                                                                  + second + "]}");
    };
    EXPECT_EQ(catalog(good).size(), 2u);  // keys not listed are ignored
    const struct {
        const char* what;
        QByteArray second;
    } bad[] = {
        {"other monitoring support", QByteArray(good).replace("presenceOnly", "full")},
        {"missing key", QByteArray(good).replace(R"("supportMessage":"m",)", "")},
        {"identifier not a string", QByteArray(good).replace(R"(["a"])", "[1]")},
        {"names not a list", QByteArray(good).replace(R"(["A"])", R"("A")")},
        {"null display name", QByteArray(good).replace(R"("A",)", "null,")},
        {"not an object", "[]"},
    };
    for (const auto& c : bad)
        EXPECT_TRUE(catalog(c.second).empty()) << c.what;
    // Failure has no value of its own: a document that cannot be read gives an empty list.
    for (const char* document : {"", "{", "[]", R"({"applications":[]})", R"({"schemaVersion":"1","applications":[]})",
                                 R"({"schemaVersion":1.5,"applications":[]})", R"({"schemaVersion":1,"applications":{}})"})
        EXPECT_TRUE(AdditionalAIApplicationCatalog::decodeApplications(document).empty()) << document;
}

}  // namespace
}  // namespace tarvel
