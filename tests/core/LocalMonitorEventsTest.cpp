/*
 * Feeds a `LocalMonitor` scripted swap, storage, memory pressure and application readings and
 * checks which events it raises and how the health of the period develops. A test sets the
 * readings of the fixture, triggers a pass, a delivery or a presence check, and compares the
 * titles added since a count taken just before. Events are held newest first, so index 0 is the
 * latest. The steps of a table share one monitor and build on each other, so their order matters.
 */
#include "app/core/applications/AdditionalAIApplicationCatalog.h"
#include "app/core/texts/ValueFormatters.h"
#include "tests/support/LocalMonitorFixture.h"

using namespace tarvel;
using namespace tarvel::test;

namespace {

constexpr quint64 MiB = 1ull << 20;
constexpr quint64 GiB = 1ull << 30;

// Gives each test a started monitor that holds exactly one event, so what a test counts comes on
// top of that one.
class LocalMonitorEventsTest : public LocalMonitorFixture {
protected:
    void SetUp() override
    {
        LocalMonitorFixture::SetUp();
        monitor = makeMonitor();
        monitor->start();  // its first pass raises the monitoring-start event
        // A fatal failure here makes GoogleTest skip the test body, which relies on this starting
        // point.
        ASSERT_EQ(monitor->events().size(), 1u);
    }
    void TearDown() override { monitor->stop(); }

    std::unique_ptr<LocalMonitor> monitor;
};

TEST_F(LocalMonitorEventsTest, SwapEventsFollowStateChangesAndWholeGibibytesOfGrowth)
{
    // Growth is measured from the amount last reported, not from the last reading: after 1600 MiB
    // the fall to 1000 MiB leaves the mark, so 2600 MiB is silent and 2624 MiB is not. Reaching 0
    // resets it, after which a single byte is detected as new use.
    struct Step {
        quint64 swapUsed;
        std::vector<QString> titles;
    };
    const QString detected = text(u"スワップ使用を検出"), grew = text(u"スワップ使用量が大きく増加"),
                  cleared = text(u"スワップ使用が解消しました");
    // The start pass saw no swap.
    const Step steps[] = {
        {512 * MiB, {detected}},
        {1400 * MiB, {}},       // less than 1 GiB above the 512 MiB reported
        {1600 * MiB, {grew}},   // 512 MiB + 1 GiB reached
        {1000 * MiB, {}},       // a fall does not lower the mark
        {2600 * MiB, {}},
        {2624 * MiB, {grew}},   // 1600 MiB + 1 GiB
        {0, {cleared}},
        {0, {}},
        {1, {detected}},
    };
    for (const Step& step : steps) {
        metrics->swap = SwapUsage{8 * GiB, step.swapUsed};
        const size_t before = monitor->events().size();
        pass(*monitor);
        EXPECT_EQ(newTitles(*monitor, before), step.titles) << "swap " << step.swapUsed;
    }
    // Index 1 is the clearing event: the second reading of 0 added nothing between it and the
    // detection of 1 byte.
    EXPECT_EQ(monitor->events()[1].detail,
              text(u"現在のスワップ使用量: 0 B"));
    EXPECT_EQ(monitor->events()[0].detail,
              format(u"メモリの一部がディスクへ退避中: %@", formatByteCount(1)));
    // Swap events alone, growth included, leave the period at warning and not at critical.
    EXPECT_EQ(monitor->periodHealth(), LocalMonitorHealth::warning);
}

using LocalMonitorSwapStart = LocalMonitorFixture;

// Uses the plain fixture, because the swap has to be in use before `start`. The 3 GiB would be
// enough for both a detection and a growth event, yet the first reading only sets the starting
// point.
TEST_F(LocalMonitorSwapStart, SwapAlreadyInUseAtTheFirstMeasurementIsSilent)
{
    metrics->swap = SwapUsage{8 * GiB, 3 * GiB};
    auto monitor = makeMonitor();
    monitor->start();
    pass(*monitor);
    monitor->stop();
    ASSERT_EQ(monitor->events().size(), 1u);  // the monitoring start alone
    EXPECT_EQ(monitor->periodHealth(), LocalMonitorHealth::normal);
}

// An event comes when the level rises, not with each high reading: 92 % is reported and 93 % is
// not, 96 % is a new level, and the fall to 80 % is silent but lets the next 92 % be reported
// again. The upper level begins at 95 % exactly, as the step from 94 % shows.
TEST_F(LocalMonitorEventsTest, StorageEventsFollowTheStorageLevelOnly)
{
    const QString high = text(u"リソース使用量が高水準"), check = text(u"リソース使用量を確認してください");
    struct Step {
        quint64 usedPercent;
        quint64 swapUsed;
        std::vector<QString> titles;
        LocalMonitorHealth periodHealth;
    };
    const Step steps[] = {
        {92, 0, {high}, LocalMonitorHealth::warning},
        {93, 0, {}, LocalMonitorHealth::warning},
        {96, 0, {check}, LocalMonitorHealth::critical},
        {80, 0, {}, LocalMonitorHealth::critical},  // never lowered by a calmer reading
        {92, 0, {high}, LocalMonitorHealth::critical},
        {50, 0, {}, LocalMonitorHealth::critical},
        // Crossing 90 % in the pass of a swap event: the swap event stands for both.
        {91, 1 * GiB, {text(u"スワップ使用を検出")}, LocalMonitorHealth::critical},
        {94, 1 * GiB, {}, LocalMonitorHealth::critical},
        {95, 1 * GiB, {check}, LocalMonitorHealth::critical},
    };
    for (const Step& step : steps) {
        // On a 100 GiB disk one percent is one GiB, so 92 % used leaves 8 GiB free and the shares
        // come out exact.
        metrics->fileSystem = FileSystemCapacity{100 * GiB, (100 - step.usedPercent) * GiB};
        metrics->swap = SwapUsage{8 * GiB, step.swapUsed};
        const size_t before = monitor->events().size();
        pass(*monitor);
        EXPECT_EQ(newTitles(*monitor, before), step.titles) << step.usedPercent << " %";
        EXPECT_EQ(monitor->periodHealth(), step.periodHealth) << step.usedPercent << " %";
    }
    // 0.95 is the storage share of the last step. The CPU share is taken from the snapshot, as
    // this test does not set it.
    EXPECT_EQ(monitor->events()[0].detail,
              TarvelLocalization(*defaults).localizedFormat(QStringLiteral("CPU %@ / ストレージ %@"),
                                                  {formatPercent(monitor->snapshot().cpuUsage), formatPercent(0.95)}));
}

TEST_F(LocalMonitorEventsTest, TheFirstMemoryPressureLevelIsSilentAndLaterChangesRaiseEvents)
{
    FakeMemoryPressureSource* source = *pressure.last;
    ASSERT_NE(source, nullptr);
    metrics->swap = SwapUsage{8 * GiB, 300 * MiB};
    pass(*monitor);
    // The clock moves on after this, so the later timestamp check can tell the time of the
    // measurement from the time of the delivery. The event has to carry the former.
    const QDateTime measured = monitor->snapshot().refreshedAt;
    clock.advance(1);  // between two measurements

    struct Step {
        MemoryPressureLevel level;
        MemoryPressureState state;
        std::vector<QString> titles;
    } steps[] = {
        {MemoryPressureLevel::warning, MemoryPressureState::warning, {}},
        {MemoryPressureLevel::warning, MemoryPressureState::warning, {}},
        {MemoryPressureLevel::normal, MemoryPressureState::normal, {text(u"メモリープレッシャーがグリーンに戻りました")}},
        {MemoryPressureLevel::critical, MemoryPressureState::critical, {text(u"メモリープレッシャーが赤色になりました")}},
        {MemoryPressureLevel::warning, MemoryPressureState::warning, {text(u"メモリープレッシャーが黄色になりました")}},
    };
    for (const Step& step : steps) {
        const size_t before = monitor->events().size();
        // No pass runs in this loop: the delivery alone has to change the snapshot and raise the
        // event. The first two steps show that a first level and a repeated one change the state
        // at most, without an event.
        source->deliver(step.level);
        settle();
        EXPECT_EQ(monitor->snapshot().memoryPressure, step.state);
        EXPECT_EQ(newTitles(*monitor, before), step.titles) << int(step.level);
    }
    // The latest event is the step back from critical to warning. Its detail shows the 300 MiB of
    // swap measured by the pass before the deliveries.
    const MonitorEvent& last = monitor->events()[0];
    EXPECT_EQ(last.level, EventLevel::warning);
    EXPECT_EQ(last.timestamp, measured);
    EXPECT_EQ(last.detail, format(u"メモリープレッシャー: イエロー（注意） / スワップ使用量: %@", formatByteCount(300 * MiB)));
    // The last level is only a warning, but the critical one before it still decides the period.
    EXPECT_EQ(monitor->periodHealth(), LocalMonitorHealth::critical);

    // After a restart the first level is silent again.
    monitor->stop();
    // The delivery below goes through `pressure.last` again rather than `source`, so it reaches
    // whichever source is the latest after the restart. Critical would raise an event if the level
    // from before the stop still counted.
    monitor->start();
    const size_t before = monitor->events().size();
    (*pressure.last)->deliver(MemoryPressureLevel::critical);
    settle();
    EXPECT_EQ(newTitles(*monitor, before), std::vector<QString>{});
}

TEST_F(LocalMonitorEventsTest, PresenceEventsFollowTheStateRule)
{
    // An empty `id` or `name` lets a step show that either one is enough: Gemini is recognised by
    // its identifier without a name, and later by its name under the identifier "x".
    const auto app = [](const char* id, const char* name) {
        return RunningApplication{QString::fromLatin1(id), QString::fromLatin1(name), 1, {}};
    };
    // A reply made here is available in both cases; a step without any reply passes `std::nullopt`
    // instead.
    const auto claudeReply = [](bool running) {
        AIProcessMonitorSnapshot s;
        s.isRunning = running;
        s.isAvailable = true;
        return std::optional(s);
    };
    struct Step {
        const char* name;
        std::vector<RunningApplication> running;
        std::optional<AIProcessMonitorSnapshot> claude;
        std::vector<QString> titles;  // newest first
    };
    // Claude Code counts as running only while the desktop application is absent. The same running
    // reply therefore raises nothing for it beside the desktop application, and a start once that
    // has quit. A missing reply keeps its last state, so its end is reported only by the later
    // reply that says it is not running.
    const Step steps[] = {
        // The start's pass checked once already and found nothing running.
        {"Gemini starts", {app("com.google.Gemini", "")}, std::nullopt, {format(u"%@が起動しました", "Gemini")}},
        {"still running", {app("com.google.Gemini", "")}, std::nullopt, {}},
        {"Gemini quits", {}, std::nullopt, {format(u"%@が終了しました", "Gemini")}},
        // Seen as stopped by the first check, so now it starts.
        {"Grok Bot counts as Grok", {app("", "Grok Bot")}, std::nullopt, {format(u"%@が起動しました", "Grok")}},
        {"Claude desktop and command line",
         {app("com.anthropic.claudefordesktop", "Claude")},
         claudeReply(true),
         {format(u"%@が終了しました", "Grok"), format(u"%@が起動しました", "Claude")}},  // Claude Code first seen stopped
        {"command line alone",
         {},
         claudeReply(true),
         {format(u"%@が起動しました", "Claude Code"), format(u"%@が終了しました", "Claude")}},
        {"no reply changes nothing", {}, std::nullopt, {}},
        {"command line ends", {}, claudeReply(false), {format(u"%@が終了しました", "Claude Code")}},
        {"Gemini starts again", {app("x", "Gemini")}, claudeReply(false), {format(u"%@が起動しました", "Gemini")}},
    };
    for (const Step& step : steps) {
        applications->applications = step.running;
        const size_t before = monitor->events().size();
        // Calls the presence check directly instead of running a pass, so each step can hand in
        // its own reply.
        monitor->recordAIApplicationEvents(step.claude);
        EXPECT_EQ(newTitles(*monitor, before), step.titles) << step.name;
    }
    const MonitorEvent& last = monitor->events()[0];
    EXPECT_EQ(last.source, "Gemini");  // an application name, not looked up
    EXPECT_EQ(last.detail, format(u"%@の起動を検出", "Gemini"));
    EXPECT_EQ(last.level, EventLevel::info);
    EXPECT_EQ(monitor->periodHealth(), LocalMonitorHealth::normal);
    // Checked while the monitor is still running: the events, the one of the start included, have
    // to reach the store without waiting for `stop`.
    EXPECT_EQ(store().load(QStringLiteral("2026-05-01-00")).log.events.size(), monitor->events().size());
}

// Fixes the order as well as the content: the built-in entries take indexes 0 to 5, and catalog
// entry `i` follows at 6 + `i`.
TEST(LocalMonitorPresenceDefinitions, SixBuiltInEntriesThenTheCatalog)
{
    const auto& definitions = AIApplicationPresenceTracker::definitions();
    const auto catalog = AdditionalAIApplicationCatalog::loadBundled();
    // Asserted rather than expected, because the loops below index up to this size.
    ASSERT_EQ(definitions.size(), 6 + catalog.size());
    const char* builtIn[] = {"Claude", "Gemini", "Perplexity", "Grok", "Cursor", "Antigravity"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(definitions[i].key, builtIn[i]);
        EXPECT_EQ(definitions[i].source, builtIn[i]);
        EXPECT_EQ(definitions[i].displayName, builtIn[i]);
    }
    // Index 3 is Grok, which has no bundle identifiers and so can be recognised only by one of its
    // two names.
    EXPECT_TRUE(definitions[3].bundleIdentifiers.isEmpty());
    EXPECT_EQ(definitions[3].applicationNames, QSet<QString>({QStringLiteral("Grok"), QStringLiteral("Grok Bot")}));
    for (size_t i = 0; i < catalog.size(); ++i) {
        const auto& d = definitions[6 + i];
        // The prefix keeps the key of a catalog entry apart from the built-in keys, which are
        // plain names.
        EXPECT_EQ(d.key, QStringLiteral("AdditionalAIApplication:") + catalog[i].id);
        EXPECT_EQ(d.source, catalog[i].displayName);
        // Compared as sets, so the order of the identifiers in the catalog does not matter.
        EXPECT_EQ(d.bundleIdentifiers, QSet<QString>(catalog[i].bundleIdentifiers.begin(), catalog[i].bundleIdentifiers.end()));
    }
}

}  // namespace
