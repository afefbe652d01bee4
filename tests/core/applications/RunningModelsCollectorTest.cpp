/*
 * Checks a collector that finds the running AI applications and local models and publishes them as
 * one list of rows. The tests fill fakes for the process list, the service replies, the process
 * usage and the clock, build a collector with makeCollector(), and either call one step directly
 * or start a run and spin the event loop until its lists arrive. A run asks the application
 * services first and publishes the application rows; if the Ollama slot is running, it then
 * queries the server and publishes the whole list again. Signals and lists are gathered in the
 * fixture in order of arrival, and the run tests read them there. The answer decoder and the CPU
 * share are also tested on their own, with tables of inputs.
 */
#include "app/core/applications/RunningModelsCollector.h"
#include "app/core/MonitorSettings.h"

#include "app/core/applications/OllamaRunningModels.h"
#include "platform/UserDefaults.h"
#include "tests/support/FakeAIServiceClients.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeOllamaServer.h"
#include "tests/support/LocalMonitorFixture.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using test::fixture;

using Reply = std::optional<AIProcessMonitorSnapshot>;

// Readings hold CPU time in nanoseconds and memory in bytes, by process id.
class FakeProcessUsage final : public ProcessUsage {
public:
    std::map<qint64, ProcessUsageReading> readings;
    std::optional<ProcessUsageReading> read(qint64 pid) override
    {
        // An id without a reading gives nullopt, which is how a test makes a sample fail.
        const auto it = readings.find(pid);
        return it == readings.end() ? std::nullopt : std::optional<ProcessUsageReading>(it->second);
    }
};

// The default process id 100 is the one for which the figures test stores a usage reading.
RunningApplication app(const char* id, const char* name, qint64 pid = 100, const char* version = "")
{
    RunningApplication a{QString::fromUtf8(id), QString::fromUtf8(name), pid, {}};
    a.bundleVersion = QString::fromUtf8(version);
    return a;
}

AIProcessMonitorSnapshot reply(bool running, double cpu, quint64 memory, std::optional<QString> version = {})
{
    return {running, true, std::move(version), cpu, memory};
}

// A run's answers by application; an absent one was not answered.
RunningModelsCollector::Replies replies(const Reply& claude, const Reply& cursor = {}, const Reply& antigravity = {},
                                        const Reply& grok = {}, const Reply& grokBot = {})
{
    RunningModelsCollector::Replies answers;
    // Holds pointers to the arguments, which live until the call returns. An empty argument adds
    // no key, and that differs from a reply that says "not running": the collector fills some rows
    // differently for the two.
    const std::pair<const char*, const Reply*> keyed[] = {
        {"Claude", &claude}, {"Cursor", &cursor}, {"Antigravity", &antigravity}, {"Grok", &grok}, {"Grok Bot", &grokBot}};
    for (const auto& [key, answer] : keyed)
        if (*answer)
            answers.insert_or_assign(QString::fromUtf8(key), **answer);
    return answers;
}

AIApplicationSnapshot ollamaSlot(bool running)
{
    AIApplicationSnapshot slot = AIApplicationSnapshot::notRunning(QStringLiteral("Ollama"));
    slot.isRunning = running;
    slot.isAvailable = running;
    // The figures are set for a stopped slot too. The tests look for exactly these two values on
    // the Ollama rows, since the rows take them from the slot and not from the server.
    slot.cpuUsage = 0.25;
    slot.memoryBytes = 5'000'000;
    return slot;
}

// Keeps order and duplicates, so one comparison checks which rows there are, how many, and in what
// order.
QStringList ids(const std::vector<RunningAIModel>& rows)
{
    QStringList list;
    for (const RunningAIModel& row : rows)
        list << row.id;
    return list;
}

class RunningModelsCollectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::application();
        // A fatal check in SetUp() keeps the test body from running without a usable settings
        // folder.
        ASSERT_TRUE(folder.isValid());
        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.conf")));
        // English, so that the tests can tell a translated row name from the Japanese text it
        // stands for.
        MonitorSettings::setDisplayLanguageText(*defaults, QStringLiteral("en"));
        published.chatGPT = AIApplicationSnapshot::notRunning(QStringLiteral("Codex (Service)"));
    }

    std::unique_ptr<RunningModelsCollector> makeCollector(
        QUrl ollama = QUrl(QStringLiteral("http://127.0.0.1:9")),
        std::function<std::optional<OllamaRunningModelsResponse>(const QByteArray&)> decodeOllama = {})
    {
        // The fakes are shared with the collector, so a test can change replies and processes
        // between runs of the same collector.
        RunningModelsEnvironment env;
        env.aiProcessClient = client;
        env.ollamaClient = ollamaClient;
        env.runningApplications = applications;
        env.processUsage = usage;
        // A plain pointer into the fixture. The collectors are locals of the test bodies and
        // therefore go before the clock does.
        env.clock = &clock;
        // The process shares in the tests depend on this count: 4 s of CPU time in 2 s of clock
        // time is 0.5 here.
        env.processorCount = 4;
        // Returns a reference to the fixture's member, so the collector reads what the slot holds
        // at that moment and not a copy from when it was built.
        env.publishedSnapshot = [this]() -> const LocalMonitorSnapshot& { return published; };
        env.ollamaBaseURL = std::move(ollama);
        // Left empty by most tests; the collector then decodes with its normal decoder. Only the
        // threading test passes a function, to hold a decode open.
        env.decodeOllamaAnswer = std::move(decodeOllama);
        auto collector = std::make_unique<RunningModelsCollector>(std::move(env), TarvelLocalization(*defaults));
        // Both handlers write to the same list of names, which is how a test sees the order of the
        // two signals.
        QObject::connect(collector.get(), &RunningModelsCollector::aiApplicationsSampled,
                         [this](const Reply& claude) { signals_ << (claude ? "sampled:Claude" : "sampled:none"); });
        QObject::connect(collector.get(), &RunningModelsCollector::runningModelsPublished,
                         [this](const std::vector<RunningAIModel>& rows) {
                             signals_ << "published";
                             lists.push_back(rows);
                         });
        return collector;
    }

    // One run to its last publication: with the Ollama slot running, the application
    // rows come first and the whole list when the query ends.
    std::vector<RunningAIModel> runOnce(RunningModelsCollector& collector, const AIApplicationSnapshot& ollama,
                                        std::chrono::milliseconds limit = test::patience)
    {
        // Lists pile up over a whole test, so the target is counted from the present size: with
        // two lists already there, a run with the Ollama slot running waits for four.
        const std::size_t wanted = lists.size() + (ollama.isRunning ? 2 : 1);
        collector.startRunningModelsRefresh(ollama);
        EXPECT_TRUE(test::spinUntil([&] { return lists.size() >= wanted; }, limit));
        // After a time-out the result is empty and the failure is already recorded, so a caller
        // that asserts the size stops before it indexes a row.
        return lists.size() >= wanted ? lists.back() : std::vector<RunningAIModel>{};
    }

    // Declared before defaults, so the folder is still there when the settings object is
    // destroyed.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<test::FakeAIProcessClient> client = std::make_shared<test::FakeAIProcessClient>();
    std::shared_ptr<test::FakeOllamaClient> ollamaClient = std::make_shared<test::FakeOllamaClient>();
    std::shared_ptr<test::FakeRunningApplications> applications = std::make_shared<test::FakeRunningApplications>();
    std::shared_ptr<FakeProcessUsage> usage = std::make_shared<FakeProcessUsage>();
    test::FakeClock clock;
    LocalMonitorSnapshot published;
    // The trailing underscore is needed because Qt defines "signals" as a macro.
    QStringList signals_;
    std::vector<std::vector<RunningAIModel>> lists;
};

// ---- The two application slots ----

TEST_F(RunningModelsCollectorTest, SlotsAskTheirServiceOnlyWhileTheirApplicationRuns)
{
    auto collector = makeCollector();

    // No application runs yet. The Codex slot is then "not running" but still available, and
    // neither service is asked.
    AIApplicationSnapshot codex = test::run(collector->readCodexServiceSnapshot());
    AIApplicationSnapshot ollama = test::run(collector->readOllamaApplicationSnapshot());
    EXPECT_FALSE(codex.isRunning);
    EXPECT_TRUE(codex.isAvailable);
    EXPECT_EQ(codex.appName, "Codex (Service)");
    EXPECT_FALSE(ollama.isRunning);
    EXPECT_EQ(ollama.appName, "Ollama");
    EXPECT_TRUE(client->asked.isEmpty());
    EXPECT_EQ(ollamaClient->asked, 0);

    // Found, but the services give no answer: running and unavailable.
    applications->applications = {app("org.gnome.Terminal", "Terminal"), app("com.openai.codex", "Codex"),
                                  app("ollama", "Ollama")};
    codex = test::run(collector->readCodexServiceSnapshot());
    ollama = test::run(collector->readOllamaApplicationSnapshot());
    EXPECT_TRUE(codex.isRunning);
    EXPECT_FALSE(codex.isAvailable);
    EXPECT_EQ(codex.cpuUsage, 0);
    EXPECT_TRUE(ollama.isRunning);
    EXPECT_FALSE(ollama.isAvailable);
    // These counts run over the whole test, so a single request here also confirms that the first
    // pair of reads asked nothing.
    EXPECT_EQ(client->asked, QStringList{"Codex"});
    EXPECT_EQ(ollamaClient->asked, 1);

    // With answers, the slot carries their figures under its own name.
    client->replies[QStringLiteral("Codex")] = reply(true, 1.5, 700, QStringLiteral("1.2.3"));
    ollamaClient->reply = reply(true, 0.5, 900);
    codex = test::run(collector->readCodexServiceSnapshot());
    ollama = test::run(collector->readOllamaApplicationSnapshot());
    // The service is asked under "Codex", but the slot keeps its own display name and takes only
    // the version and the figures from the reply.
    EXPECT_EQ(codex.appName, "Codex (Service)");
    EXPECT_EQ(codex.applicationVersion, QStringLiteral("1.2.3"));
    EXPECT_EQ(codex.cpuUsage, 1.5);
    EXPECT_EQ(codex.memoryBytes, 700u);
    EXPECT_EQ(ollama.memoryBytes, 900u);
}

TEST_F(RunningModelsCollectorTest, ApplicationMatchingForTheSlots)
{
    // Identifiers are compared whole and not by their beginning: "com.openai.chat.helper" is
    // refused although it starts with an identifier that is accepted.
    const struct {
        RunningApplication application;
        bool chatGPT;
        bool ollama;
    } cases[] = {
        {app("com.openai.chat", ""), true, false},
        {app("com.openai.chat.desktop", "Anything"), true, false},
        {app("", "ChatGPT"), true, false},
        {app("", "chatgpt"), false, false},  // exact and case-sensitive
        {app("com.openai.chat.helper", "ChatGPT Helper"), false, false},
        {app("com.electron.ollama", ""), false, true},
        {app("ollama", "Ollama"), false, true},
        {app("", "Ollama"), false, true},
        {app("", ""), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.application.bundleIdentifier.toStdString() + " / " + c.application.localizedName.toStdString());
        EXPECT_EQ(RunningModelsCollector::isChatGPTApplication(c.application), c.chatGPT);
        EXPECT_EQ(RunningModelsCollector::isOllamaApplication(c.application), c.ollama);
    }
}

// ---- Desktop rows ----

TEST_F(RunningModelsCollectorTest, EachRunningApplicationGetsTheRowOfItsFirstMatchingEntry)
{
    auto collector = makeCollector();
    // One process gives at most one row, even when its identifier fits one entry and its name
    // another. Entries are tried in order and the first that fits by either wins, so both mixed
    // Gemini and Perplexity cases end at Gemini.
    const struct {
        RunningApplication application;
        const char* id;  // "" for no row
        const char* name;
    } cases[] = {
        {app("com.microsoft.copilot", "Microsoft Copilot"), "app:Microsoft Copilot", "Microsoft Copilot"},
        {app("", "Copilot"), "app:Microsoft Copilot", "Microsoft Copilot"},
        {app("", "Grok Bot"), "app:Grok Bot", "Grok Bot"},
        {app("", "Grok"), "app:Grok", "Grok"},
        {app("cursor", "Cursor Editor"), "app:Cursor", "Cursor"},       // Linux desktop-file id
        {app("antigravity", "Google Antigravity"), "app:Antigravity", "Antigravity"},
        {app("com.openai.chat", "Codex"), "app:ChatGPT", "Codex (Service)"},
        // The identifier of one entry wins over a later entry's name, a name over a later id.
        {app("com.google.Gemini", "Perplexity"), "app:Gemini", "Gemini"},
        {app("ai.perplexity.mac", "Gemini"), "app:Gemini", "Gemini"},
        {app("com.google.Gemini", ""), "", ""},  // no name: no row
        {app("org.gnome.Terminal", "Terminal"), "", ""},
        {app("", "cursor"), "", ""},  // names are case-sensitive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.application.bundleIdentifier.toStdString() + " / " + c.application.localizedName.toStdString());
        applications->applications = {c.application};
        // Called without replies, so this test looks at which row appears and not at its figures.
        const auto rows = collector->runningApplicationModels({});
        if (*c.id == '\0') {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].id, c.id);
        EXPECT_EQ(rows[0].name, c.name);
        // Cutting the 4 characters of "app:" leaves the entry's key, which is also the runtime.
        // The shown name can differ from it: the key "ChatGPT" is shown as "Codex (Service)".
        EXPECT_EQ(rows[0].runtime, rows[0].id.mid(4));
        // These three fields describe a loaded model, so an application row leaves them unset.
        EXPECT_FALSE(rows[0].sizeBytes || rows[0].contextLength || rows[0].processor);
    }

    // Rows follow the order of the running applications; two copies give two rows with one id.
    applications->applications = {app("", "Perplexity", 10), app("", "Terminal", 11), app("", "Gemini", 12),
                                  app("", "Perplexity", 13)};
    EXPECT_EQ(ids(collector->runningApplicationModels({})),
              (QStringList{"app:Perplexity", "app:Gemini", "app:Perplexity"}));
}

TEST_F(RunningModelsCollectorTest, ClaudeCodeRowStandsInOnlyWithoutTheDesktopApplication)
{
    auto collector = makeCollector();
    // The extra row needs two things: a Claude reply that says "running", and no desktop Claude
    // among the processes. With the desktop application present the reply goes to its row instead,
    // so the same reply never gives two rows.
    const struct {
        const char* what;
        std::vector<RunningApplication> running;
        Reply claude;
        QStringList ids;
    } cases[] = {
        {"reply running, no desktop Claude", {}, reply(true, 0.5, 1000, QStringLiteral("2.0.1")), {"app:ClaudeCode"}},
        {"reply running, desktop Claude", {app("", "Claude")}, reply(true, 0.5, 1000), {"app:Claude"}},
        {"reply not running", {}, reply(false, 0, 0), {}},
        {"no reply", {}, std::nullopt, {}},
        {"desktop Claude without a reply", {app("com.anthropic.claudefordesktop", "Claude")}, std::nullopt,
         {"app:Claude"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        applications->applications = c.running;
        const auto rows = collector->runningApplicationModels(replies(c.claude));
        EXPECT_EQ(ids(rows), c.ids);
    }

    applications->applications = {};
    const auto code = collector->runningApplicationModels(replies(reply(true, 0.5, 1000, QStringLiteral("2.0.1"))));
    ASSERT_EQ(code.size(), 1u);
    // Name and runtime have a space that the id "app:ClaudeCode" does not.
    EXPECT_EQ(code[0].name, "Claude Code");
    EXPECT_EQ(code[0].runtime, "Claude Code");
    EXPECT_EQ(code[0].applicationVersion, QStringLiteral("2.0.1"));
    EXPECT_EQ(code[0].cpuUsage, 0.5);
    EXPECT_EQ(code[0].memoryBytes, 1000u);
    EXPECT_FALSE(code[0].sizeBytes || code[0].contextLength || code[0].processor);

    // Without a version in the reply, the row has none.
    EXPECT_FALSE(collector->runningApplicationModels(replies(reply(true, 0.5, 1000)))[0].applicationVersion);
}

TEST_F(RunningModelsCollectorTest, FiguresOfEachKey)
{
    // Two seconds of CPU time and 300,000 bytes for process 100. Process 555 has no reading, so
    // the Perplexity case fails its sample.
    usage->readings[100] = {2'000'000'000, 300'000};
    // The ChatGPT row is filled from this slot, version included, which is why its case expects
    // "9.9" and not the bundle's "0.40".
    published.chatGPT = {true, true, QStringLiteral("Codex (Service)"), QStringLiteral("9.9"), 1.75, 4000};
    auto collector = makeCollector();

    using Version = std::optional<QString>;
    using CPU = std::optional<double>;
    using Memory = std::optional<quint64>;
    const Version bundle = QStringLiteral("0.40");
    // Each key has its own order of sources. Claude is filled only by a running reply; otherwise
    // even the bundle version is left out. Cursor takes a reply first: if it says "not running",
    // the reply's version stays and the figures become zero, and without a reply the process is
    // sampled. Grok without a reply shows the bundle version and no figures. Gemini and Perplexity
    // are sampled here. A running reply without a version falls back to the bundle's.
    const struct {
        const char* what;
        RunningApplication application;
        Reply claude, cursor, antigravity, grok, grokBot;
        Version version;
        CPU cpu;
        Memory memory;
    } cases[] = {
        {"Claude, no reply", app("", "Claude", 100, "0.40"), {}, {}, {}, {}, {}, {}, {}, {}},
        {"Claude, running", app("", "Claude", 100, "0.40"), reply(true, 0.3, 10, QStringLiteral("1.0")), {}, {}, {}, {},
         QStringLiteral("1.0"), 0.3, 10},
        {"Claude, not running", app("", "Claude", 100, "0.40"), reply(false, 0.3, 10), {}, {}, {}, {}, {}, {}, {}},
        {"Cursor, running", app("", "Cursor", 100, "0.40"), {}, reply(true, 1.2, 20), {}, {}, {}, bundle, 1.2, 20},
        {"Cursor, not running", app("", "Cursor", 100, "0.40"), {}, reply(false, 1.2, 20, QStringLiteral("3.1")), {}, {},
         {}, QStringLiteral("3.1"), 0.0, 0},
        {"Antigravity, running", app("", "Antigravity"), {}, {}, reply(true, 0.1, 30), {}, {}, {}, 0.1, 30},
        {"Cursor, no reply: process sample", app("", "Cursor", 100, "0.40"), {}, {}, {}, {}, {}, bundle, 0.0, 300'000},
        {"Grok, no reply", app("", "Grok", 100, "0.40"), {}, {}, {}, {}, {}, bundle, {}, {}},
        {"Grok, not running", app("", "Grok"), {}, {}, {}, reply(false, 0.2, 40), {}, {}, {}, {}},
        {"Grok Bot takes its own reply", app("", "Grok Bot"), {}, {}, {}, reply(true, 0.2, 40), reply(true, 0.4, 50), {},
         0.4, 50},
        {"ChatGPT: the published slot", app("com.openai.chat", "ChatGPT", 100, "0.40"), {}, {}, {}, {}, {},
         QStringLiteral("9.9"), 1.75, 4000},
        {"Gemini: process sample", app("", "Gemini", 100, "0.40"), {}, {}, {}, {}, {}, bundle, 0.0, 300'000},
        {"Perplexity: sample fails", app("", "Perplexity", 555), {}, {}, {}, {}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        applications->applications = {c.application};
        const auto rows = collector->runningApplicationModels(replies(c.claude, c.cursor, c.antigravity, c.grok, c.grokBot));
        ASSERT_GE(rows.size(), 1u);
        EXPECT_EQ(rows[0].applicationVersion, c.version);
        // A sampled process shows 0.0 when first seen, although 2 s of CPU time are on record,
        // because a share needs an earlier sample. Its memory needs none and is shown at once.
        EXPECT_EQ(rows[0].cpuUsage, c.cpu);
        EXPECT_EQ(rows[0].memoryBytes, c.memory);
    }
    // A failed sample leaves no stored sample behind; the ones taken stay under their key.
    EXPECT_TRUE(collector->previousAIApplicationSamples().contains(QStringLiteral("Gemini")));
    EXPECT_TRUE(collector->previousAIApplicationSamples().contains(QStringLiteral("Cursor")));
    EXPECT_FALSE(collector->previousAIApplicationSamples().contains(QStringLiteral("Perplexity")));
}

TEST_F(RunningModelsCollectorTest, ProcessSampleIsAShareOfAllProcessorsSinceTheLastRun)
{
    auto collector = makeCollector();
    applications->applications = {app("", "Gemini", 100)};
    // The first sample only sets the base of 10 s of CPU time.
    usage->readings[100] = {10'000'000'000, 1000};
    EXPECT_EQ(collector->runningApplicationModels({})[0].cpuUsage, 0.0);  // first sight

    // 4 s of CPU over 2 s on 4 processors.
    clock.advance(2);
    usage->readings[100] = {14'000'000'000, 2000};
    auto row = collector->runningApplicationModels({})[0];
    // CPU time went from 10 s to 14 s while the clock moved 2 s: 4 / (2 × 4 processors) = 0.5.
    EXPECT_DOUBLE_EQ(*row.cpuUsage, 0.5);
    EXPECT_EQ(row.memoryBytes, 2000u);

    // A failed sample keeps the stored one, so the next share spans both intervals.
    clock.advance(2);
    usage->readings.erase(100);
    EXPECT_FALSE(collector->runningApplicationModels({})[0].cpuUsage);
    clock.advance(2);
    usage->readings[100] = {16'000'000'000, 2000};
    // From 14 s to 16 s of CPU time over 4 s of clock time: 2 / (4 × 4) = 0.125. Had the failed
    // run dropped the stored sample, this would be a first sight and give 0.0.
    EXPECT_DOUBLE_EQ(*collector->runningApplicationModels({})[0].cpuUsage, 0.125);

    // Another process under the same key starts over.
    clock.advance(2);
    applications->applications = {app("", "Gemini", 200)};
    // A large CPU time on purpose: measured against the other process's 16 s it would give a full
    // share instead of 0.0.
    usage->readings[200] = {99'000'000'000, 1};
    EXPECT_EQ(collector->runningApplicationModels({})[0].cpuUsage, 0.0);

    // No process has the identifier 0 or one past 2^31 - 1: nothing is read for them.
    for (const qint64 pid : {qint64(0), qint64(2'147'483'648)}) {
        SCOPED_TRACE(pid);
        clock.advance(2);
        applications->applications = {app("", "Gemini", pid)};
        // A reading is provided even for these ids, so the unset figures below come from the range
        // check and not from a failed read. A stored sample keeps the id in 32 bits, which the
        // second one does not fit.
        usage->readings[pid] = {1'000'000'000, 1};
        const RunningAIModel unsampled = collector->runningApplicationModels({})[0];
        EXPECT_FALSE(unsampled.cpuUsage);
        EXPECT_FALSE(unsampled.memoryBytes);
    }
}

TEST(AIApplicationProcessSample, CpuUsageSinceAnEarlierSample)
{
    const QDateTime t0(QDate(2026, 6, 1), QTime(9, 0), QTimeZone::utc());
    // Arguments are the process id, the CPU time in nanoseconds and the offset from t0 in
    // milliseconds.
    const auto sample = [&](qint32 pid, quint64 cpu, qint64 ms) { return AIApplicationProcessSample{pid, cpu, t0.addMSecs(ms)}; };
    // The share is the CPU time used, divided by the elapsed time (at least 0.1 s) and by the
    // processor count (at least 1), and held between 0 and 1. So 0.01 s of CPU in 0.05 s counts as
    // 0.01 / 0.1 = 0.1, and 9 s in 1 s on 4 processors is 2.25, held to 1. CPU times are unsigned,
    // so one that went back must be caught before the subtraction, or the difference would wrap to
    // a huge value and end as 1 instead of 0.
    const struct {
        const char* what;
        std::optional<AIApplicationProcessSample> earlier;
        AIApplicationProcessSample later;
        int processors;
        double expected;
    } cases[] = {
        {"no earlier sample", std::nullopt, sample(1, 5'000'000'000, 0), 4, 0},
        {"another process", sample(2, 0, 0), sample(1, 1'000'000'000, 2000), 1, 0},
        {"half of one of two processors", sample(1, 0, 0), sample(1, 1'000'000'000, 1000), 2, 0.5},
        {"0.05 s apart counts as 0.1 s", sample(1, 0, 0), sample(1, 10'000'000, 50), 1, 0.1},
        {"same time counts as 0.1 s", sample(1, 0, 0), sample(1, 5'000'000, 0), 1, 0.05},
        {"clock going back counts as 0.1 s", sample(1, 0, 1000), sample(1, 5'000'000, 0), 1, 0.05},
        {"CPU time going back gives 0", sample(1, 9'000'000'000, 0), sample(1, 1'000'000'000, 1000), 1, 0},
        {"over all processors is held to 1", sample(1, 0, 0), sample(1, 9'000'000'000, 1000), 4, 1},
        {"a processor count of 0 counts as 1", sample(1, 0, 0), sample(1, 500'000'000, 1000), 0, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.later.cpuUsage(c.earlier, c.processors), c.expected) << c.what;
}

// ---- /api/ps decoding ----

std::optional<OllamaRunningModelsResponse> decode(const QByteArray& body, std::size_t kept = 64)
{
    // The second argument limits how many models are returned, not how many are checked.
    return OllamaRunningModelsResponse::decode(body, kept);
}

TEST(OllamaRunningModelsResponse, DecodesStrictly)
{
    const auto models = decode(
        R"({"models":[{"name":"a","size":5,"size_vram":0,"context_length":0,"extra":[1]},{"name":"b","size":null}],"x":1})");
    ASSERT_TRUE(models.has_value());
    ASSERT_EQ(models->models.size(), 2u);
    // Zero is a value of its own and stays set; null and a missing key both leave the field unset,
    // as the second model shows.
    EXPECT_EQ(models->models[0].size, 5u);
    EXPECT_EQ(models->models[0].sizeVRAM, 0u);
    EXPECT_EQ(models->models[0].contextLength, 0);
    EXPECT_FALSE(models->models[1].size);
    EXPECT_FALSE(models->models[1].contextLength);

    // One bad value fails the whole answer; the model that holds it is not merely dropped. Several
    // entries sit just past a limit: 2147483648 is one more than an int holds, and
    // 4503599627370497 is one byte over 4 PiB, a size that is itself accepted in the server test
    // below.
    const char* failing[] = {
        "",
        "not json",
        "[]",
        "{}",
        R"({"models":null})",
        R"({"models":{}})",
        R"({"models":[1]})",
        R"({"models":[{"size":1}]})",
        R"({"models":[{"name":7}]})",
        R"({"models":[{"name":"a","size":-5}]})",
        R"({"models":[{"name":"a","size":1.5}]})",
        R"({"models":[{"name":"a","size":"1"}]})",
        R"({"models":[{"name":"a","size_vram":true}]})",
        R"({"models":[{"name":"a","context_length":2147483648}]})",
        R"({"models":[{"name":"a","size":18446744073709551616}]})",
        // Figures no machine has: negative, past 4 PiB of memory, 1e999 (not finite).
        R"({"models":[{"name":"a","context_length":-1}]})",
        R"({"models":[{"name":"a","size":4503599627370497}]})",
        R"({"models":[{"name":"a","size_vram":18446744073709551615}]})",
        R"({"models":[{"name":"a","size":1e999}]})",
        R"({"models":[{"name":"a","size":-0.5}]})",
        // A lone surrogate escape.
        R"({"models":[{"name":"\ud800"}]})",
        R"({"models":[{"name":"a"}]} trailing)",
        // Nested past what any answer needs, beside the keys that are read.
        R"({"models":[{"name":"a","details":{"families":[[[[[0]]]]]}}]})",
        // A key read holding an object or array, a model that is no object, a document that is none.
        R"({"models":[{"name":{"first":"a"}}]})",
        R"({"models":[{"name":"a","size":[1]}]})",
        R"({"models":[[{"name":"a"}]]})",
        R"([{"models":[]}])",
        R"("models")",
        // Keys are read where they stand, not inside other values; of a repeated key the last counts.
        R"({"models":[{"details":{"name":"a"}}]})",
        R"({"other":{"models":[]}})",
        R"({"models":[],"models":null})",
        R"({"models":[{"name":"a","name":null}]})",
    };
    for (const char* body : failing)
        EXPECT_FALSE(decode(body).has_value()) << body;
    // The zero byte is joined in separately so that it really lands inside the name. Raw it is
    // refused; written as an escape, as in the next document, it is accepted.
    EXPECT_FALSE(decode(QByteArray(R"({"models":[{"name":"a)") + '\0' + R"(b"}]})"));
    const auto zeroes = decode(R"({"models":[{"name":"a\u0000b","size":-0,"size_vram":-0.0}]})");
    ASSERT_TRUE(zeroes);
    // The length is given because the text would otherwise end at its zero character.
    EXPECT_EQ(zeroes->models[0].name, QString::fromUtf8("a\0b", 3));
    // Negative zero, whole or with a fraction, is no negative figure and becomes 0.
    EXPECT_EQ(zeroes->models[0].size, 0u);
    EXPECT_EQ(zeroes->models[0].sizeVRAM, 0u);
    // The deepest nesting still accepted, 8 levels: the document, the list, the model, "details"
    // and four arrays. The failing entry above has one array more.
    EXPECT_TRUE(decode(R"({"models":[{"name":"a","details":{"families":[[[[0]]]]}}]})"));
    // The last "models" replaces the first, so "a" is gone; the one inside "x" is not looked at,
    // and its bad content does no harm. Within the model the last "name" counts, so the number 7
    // before it does not fail the answer.
    const auto repeated = decode(R"({"models":[{"name":"a"}],"x":{"models":[1]},"models":[{"name":7,"name":"b"}]})");
    ASSERT_TRUE(repeated);
    ASSERT_EQ(repeated->models.size(), 1u);
    EXPECT_EQ(repeated->models[0].name, "b");
    // An object of more keys than any answer has is refused whole, before its keys are built.
    QByteArray manyKeys = R"({"models":[{"name":"a")";
    for (int i = 0; i < 64; ++i)
        manyKeys += ",\"k" + QByteArray::number(i) + "\":0";
    EXPECT_FALSE(decode(manyKeys + "}]}"));
    // The loop added 64 keys to "name", which makes 65 and is refused. Cutting from the last comma
    // removes one key, and the 64 that remain are accepted.
    EXPECT_TRUE(decode(manyKeys.left(manyKeys.lastIndexOf(',')) + "}]}"));
}

TEST(OllamaRunningModelsResponse, KeepsOnlyTheFirstModelsButChecksThemAll)
{
    // The closing brackets are left off so that each use below can end the list in its own way.
    QByteArray many = "{\"models\":[";
    for (int i = 0; i < 60000; ++i)
        many += (i ? ",{\"name\":\"m" : "{\"name\":\"m") + QByteArray::number(i) + "\",\"size\":1}";
    // With a limit of 64 the models m0 to m63 are returned out of 60,000.
    const auto kept = decode(many + "]}", 64);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->models.size(), 64u);
    EXPECT_EQ(kept->models.front().name, "m0");
    EXPECT_EQ(kept->models.back().name, "m63");
    EXPECT_EQ(kept->models.back().size, 1u);
    // A model past the kept ones still fails the whole answer.
    EXPECT_FALSE(decode(many + R"(,{"name":"late","size":-1}]})", 64));
    EXPECT_FALSE(decode(many + R"(,{"size":1}]})", 64));

    // A long name is kept cut, at a character's start.
    const QByteArray longName = "{\"models\":[{\"name\":\"" + QByteArray(256 * 1024, 'x') + "\"}]}";
    const auto cut = decode(longName);
    ASSERT_TRUE(cut);
    // 262,144 characters go in and 65,536 are kept. An overlong name is shortened and does not
    // fail the answer.
    EXPECT_EQ(cut->models.at(0).name.size(), 64 * 1024);
}

// ---- Runs ----

TEST_F(RunningModelsCollectorTest, RunAsksFiveApplicationsInOrderAndReportsClaudeBeforePublishing)
{
    client->replies[QStringLiteral("Claude")] = reply(true, 0.5, 1000);
    applications->applications = {app("", "Perplexity")};
    auto collector = makeCollector();

    const auto rows = runOnce(*collector, ollamaSlot(false));
    // All five are asked although only one has a reply and none of them is in the process list.
    EXPECT_EQ(client->asked, (QStringList{"Claude", "Cursor", "Antigravity", "Grok", "Grok Bot"}));
    EXPECT_EQ(signals_, (QStringList{"sampled:Claude", "published"}));
    EXPECT_EQ(ids(rows), (QStringList{"app:Perplexity", "app:ClaudeCode"}));

    // Nothing running at all: the empty list is published.
    client->replies.clear();
    applications->applications = {};
    signals_.clear();
    EXPECT_TRUE(runOnce(*collector, ollamaSlot(false)).empty());
    EXPECT_EQ(signals_, (QStringList{"sampled:none", "published"}));
}

TEST_F(RunningModelsCollectorTest, RunsAreNotSerialisedAndEachPublishesWhenItEnds)
{
    auto collector = makeCollector();
    client->replies[QStringLiteral("Claude")] = reply(true, 0.1, 1, QStringLiteral("first"));
    // Only the first run is slowed down. It has to pick up its reply and delay as it starts,
    // because the test replaces both right after the call.
    client->delayMs[QStringLiteral("Claude")] = 200;
    collector->startRunningModelsRefresh(ollamaSlot(false));
    EXPECT_TRUE(lists.empty());  // started, not waited for

    client->replies[QStringLiteral("Claude")] = reply(true, 0.2, 2, QStringLiteral("second"));
    client->delayMs.clear();
    collector->startRunningModelsRefresh(ollamaSlot(false));
    // Each run reports its own result; a later run neither cancels nor replaces an earlier one.
    ASSERT_TRUE(test::spinUntil([&] { return lists.size() == 2; }));
    // The later run ended first and published first; the slower one published after it.
    EXPECT_EQ(lists[0].at(0).applicationVersion, QStringLiteral("second"));
    EXPECT_EQ(lists[1].at(0).applicationVersion, QStringLiteral("first"));
}

TEST_F(RunningModelsCollectorTest, ACollectorDestroyedWhileAServiceRequestWaitsPublishesNothing)
{
    // Claude is answered at once, so the run is waiting for Cursor's answer when the collector
    // goes away.
    client->delayMs[QStringLiteral("Cursor")] = 50;
    auto collector = makeCollector();
    collector->startRunningModelsRefresh(ollamaSlot(false));
    collector.reset();
    // Waits until the late answer has really been delivered; a test that ended sooner would miss
    // the moment it is about.
    ASSERT_TRUE(test::spinUntil([&] { return client->delayedAnswers == 1; }));
    // Gives the event loop time to deliver a publication that should not come.
    ASSERT_TRUE(test::settle());
    EXPECT_TRUE(lists.empty());
    // The run ends at the answer it was waiting for: Antigravity, next in order, is not asked.
    EXPECT_EQ(client->asked, (QStringList{"Claude", "Cursor"}));
}

TEST_F(RunningModelsCollectorTest, NoOllamaQueryWhileTheOllamaSlotIsNotRunning)
{
    test::FakeOllamaServer server;
    ASSERT_TRUE(server.isListening());
    // The server could answer with three models, so a query sent by mistake would show in the rows
    // as well as in the count.
    server.serveFile(fixture(QStringLiteral("ollama-ps/three-models.json")));
    applications->applications = {app("", "Gemini")};
    auto collector = makeCollector(server.baseURL());

    EXPECT_EQ(ids(runOnce(*collector, ollamaSlot(false))), QStringList{"app:Gemini"});
    // A request might still be on its way when the rows are published, so the loop goes on for a
    // while before the count is read.
    test::settle();
    EXPECT_EQ(server.requestCount, 0);
}

TEST_F(RunningModelsCollectorTest, OllamaRowsFromTheServersAnswer)
{
    test::FakeOllamaServer server;
    ASSERT_TRUE(server.isListening());
    applications->applications = {app("", "Gemini")};
    auto collector = makeCollector(server.baseURL());

    server.serveFile(fixture(QStringLiteral("ollama-ps/three-models.json")));
    auto rows = runOnce(*collector, ollamaSlot(true));
    EXPECT_EQ(server.requestCount, 1);
    EXPECT_EQ(server.lastRequestLine, "GET /api/ps HTTP/1.1");
    // Application rows come first, then the models in the order of the server's answer.
    ASSERT_EQ(ids(rows), (QStringList{"app:Gemini", "Ollama:llama3.2:3b", "Ollama:qwen2.5:0.5b",
                                      "Ollama:nomic-embed-text:latest"}));
    const struct {
        std::optional<quint64> size;
        std::optional<int> context;
        std::optional<QString> processor;
    } expected[] = {
        {3355443200u, 4096, QStringLiteral("CPU")},
        {4503599627370496u, 32768, QStringLiteral("GPU/VRAM")},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    // The first row is the application's, so the model rows start at index 1.
    for (std::size_t i = 0; i < 3; ++i) {
        const RunningAIModel& row = rows[i + 1];
        SCOPED_TRACE(row.id.toStdString());
        // The 7 characters of "Ollama:" are cut by length, since a model name can hold colons of
        // its own, as "llama3.2:3b" does.
        EXPECT_EQ(row.name, row.id.mid(7));
        EXPECT_EQ(row.runtime, "Ollama");
        EXPECT_EQ(row.sizeBytes, expected[i].size);
        EXPECT_EQ(row.contextLength, expected[i].context);
        EXPECT_EQ(row.processor, expected[i].processor);
        EXPECT_FALSE(row.applicationVersion);
        // The slot's figures are for Ollama as a whole and are repeated on each model row, not
        // divided among them.
        EXPECT_EQ(row.cpuUsage, 0.25);
        EXPECT_EQ(row.memoryBytes, 5'000'000u);
    }

    // An empty list: the idle row, named in the display language.
    server.serveFile(fixture(QStringLiteral("ollama-ps/idle.json")));
    rows = runOnce(*collector, ollamaSlot(true));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].id, "Ollama:idle");
    EXPECT_NE(rows[1].name, QStringLiteral("モデル未ロード"));
    EXPECT_EQ(rows[1].runtime, "Ollama");
    // The idle row has a size of 0 and not an unset one, and a CPU use of 0.0 in place of the
    // slot's 0.25, while the memory stays the slot's.
    EXPECT_EQ(rows[1].sizeBytes, 0u);
    EXPECT_EQ(rows[1].cpuUsage, 0.0);
    EXPECT_EQ(rows[1].memoryBytes, 5'000'000u);
    EXPECT_FALSE(rows[1].contextLength || rows[1].processor);
}

TEST_F(RunningModelsCollectorTest, AnOllamaServerThatCannotBeUsedGivesTheUnavailableRow)
{
    test::FakeOllamaServer server;
    ASSERT_TRUE(server.isListening());
    auto collector = makeCollector(server.baseURL());
    // A fatal assertion needs a function that returns void, and here it leaves only the lambda;
    // the test itself goes on with its next case.
    const auto expectUnavailable = [&](const std::vector<RunningAIModel>& rows) {
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].id, "Ollama:unavailable-model");
        EXPECT_NE(rows[0].name, QStringLiteral("モデル情報取得不可"));
        EXPECT_EQ(rows[0].runtime, "Ollama");
        // Unlike the idle row, this one shows no figures at all, not even the memory the slot
        // reports.
        EXPECT_FALSE(rows[0].sizeBytes || rows[0].cpuUsage || rows[0].memoryBytes || rows[0].processor);
    };

    const struct {
        const char* file;
        int status;
    } answers[] = {
        {"ollama-ps/three-models.json", 500},
        {"ollama-ps/three-models.json", 404},
        // Not followed by Qt, and no answer either: only 200…299 carry one.
        {"ollama-ps/three-models.json", 300},
        {"ollama-ps/negative-size.json", 200},
        {"ollama-ps/not-json.html", 200},
    };
    // One collector takes all the answers in turn, so a failed query must leave it able to start
    // the next.
    for (const auto& a : answers) {
        SCOPED_TRACE(std::string(a.file) + " " + std::to_string(a.status));
        server.serveFile(fixture(QString::fromUtf8(a.file)), a.status);
        expectUnavailable(runOnce(*collector, ollamaSlot(true)));
    }

    // Sent on to another server: the query is not carried off to it.
    test::FakeOllamaServer elsewhere;
    ASSERT_TRUE(elsewhere.isListening());
    elsewhere.serveFile(fixture(QStringLiteral("ollama-ps/three-models.json")));
    server.rawAnswer = "HTTP/1.1 302 Found\r\nLocation: " + elsewhere.baseURL().toEncoded() +
                       "/api/ps\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    expectUnavailable(runOnce(*collector, ollamaSlot(true)));
    // The row alone would not prove this: a redirect that was followed and then failed would look
    // the same.
    EXPECT_EQ(elsewhere.requestCount, 0);

    // Nothing listening on the port.
    auto closed = makeCollector(QUrl(QStringLiteral("http://127.0.0.1:9")));
    // This collector reports into the same fixture lists; the first one has ended its runs, so the
    // count runOnce() waits for still holds.
    expectUnavailable(runOnce(*closed, ollamaSlot(true)));
}

TEST_F(RunningModelsCollectorTest, AnOllamaServerSilentForTwoSecondsGivesTheUnavailableRow)
{
    test::FakeOllamaServer server;
    ASSERT_TRUE(server.isListening());
    // The server takes the request and sends nothing back, so the query can end only by its own
    // time limit.
    server.silent = true;
    auto collector = makeCollector(server.baseURL());

    QElapsedTimer waited;
    waited.start();
    // The wait is far longer than the limit under test, so a wrong limit fails at the measured
    // times below and not here.
    const auto rows = runOnce(*collector, ollamaSlot(true), 10000ms);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, "Ollama:unavailable-model");
    // The query is not tried a second time after it times out.
    EXPECT_EQ(server.requestCount, 1);
    // Two seconds: not a shorter time-out, and told apart from a 3-second one.
    EXPECT_GE(waited.elapsed(), 2000);
    EXPECT_LT(waited.elapsed(), 2900);
}

TEST_F(RunningModelsCollectorTest, ADrippingOllamaEndsAtTheTotalLimitAndTheApplicationRowsDoNotWait)
{
    test::FakeOllamaServer server;
    ASSERT_TRUE(server.isListening());
    server.serveFile(fixture(QStringLiteral("ollama-ps/three-models.json")));
    applications->applications = {app("", "Gemini")};
    auto collector = makeCollector(server.baseURL());
    // This good answer gives the collector three model rows to fall back on: four rows with the
    // application's.
    const auto known = runOnce(*collector, ollamaSlot(true));
    ASSERT_EQ(known.size(), 4u);

    // A byte every 100 ms keeps an idle-time limit from ever ending the query.
    server.rawAnswer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n{";
    server.drip = 100ms;
    QElapsedTimer waited;
    waited.start();
    // Taken before the start, so that the next two lists can be told apart as the early one and
    // the final one.
    const std::size_t before = lists.size();
    collector->startRunningModelsRefresh(ollamaSlot(true));
    ASSERT_TRUE(test::spinUntil([&] { return lists.size() > before; }));
    // At once: this run's application rows with the Ollama rows of the last answer.
    EXPECT_EQ(ids(lists[before]), ids(known));
    // Well under the two-second limit, which shows that this list did not wait for the query.
    EXPECT_LT(waited.elapsed(), 1500);
    // Two seconds from the start, never sooner; a 3-second limit is told apart.
    ASSERT_TRUE(test::spinUntil([&] { return lists.size() > before + 1; }));
    EXPECT_GE(waited.elapsed(), 2000);
    EXPECT_LT(waited.elapsed(), 2900);
    // Once the query has failed, the remembered model rows give way to the unavailable row.
    EXPECT_EQ(ids(lists.back()), (QStringList{"app:Gemini", "Ollama:unavailable-model"}));
}

TEST_F(RunningModelsCollectorTest, AnOllamaAnswerIsBoundedInSizeAndInRows)
{
    test::FakeOllamaServer server;
    ASSERT_TRUE(server.isListening());
    auto collector = makeCollector(server.baseURL());

    // 100,000 models in 1.6 MB, under the size bound: only the first rows are taken.
    QByteArray many = "{\"models\":[";
    for (int i = 0; i < 100000; ++i)
        many += (i ? ",{\"name\":\"m" : "{\"name\":\"m") + QByteArray::number(i) + "\"}";
    many += "]}";
    server.body = many;
    auto rows = runOnce(*collector, ollamaSlot(true));
    // One row per model kept: m0 to m63.
    ASSERT_EQ(rows.size(), 64u);
    EXPECT_EQ(rows.front().id, "Ollama:m0");
    EXPECT_EQ(rows.back().id, QStringLiteral("Ollama:m63"));

    // A name of megabytes, reversed by a direction override and broken by control characters,
    // is shown cleaned and cut to 128 characters.
    server.body = "{\"models\":[{\"name\":\"\u202e\\u001b[31mllama\\t" + QByteArray(3 << 20, 'x') + "\"}]}";
    rows = runOnce(*collector, ollamaSlot(true));
    ASSERT_EQ(rows.size(), 1u);
    // The direction override, the escape and the tab are removed, but the printable rest of the
    // escape sequence stays. "[31mllama" has 9 characters, so 119 of the following ones fill the
    // 128.
    EXPECT_EQ(rows[0].name, "[31mllama" + QString(119, u'x'));
    // The id is built from the cleaned name, so it is bounded in the same way.
    EXPECT_EQ(rows[0].id, "Ollama:" + rows[0].name);

    // Announced past the bound and trickling: refused on its header, long before the limit.
    server.rawAnswer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1073741824\r\n\r\n{";
    server.drip = 100ms;
    QElapsedTimer waited;
    waited.start();
    rows = runOnce(*collector, ollamaSlot(true));
    // Less than the two-second limit, so it was the announced length that ended the query and not
    // the time.
    EXPECT_LT(waited.elapsed(), 1500);
    EXPECT_EQ(ids(rows), QStringList{"Ollama:unavailable-model"});

    // Chunked past the bound.
    const QByteArray chunk(1 << 20, ' ');
    QByteArray chunked = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Five chunks of 1 MiB, because the loop still runs when 4 MiB have been sent. No total is
    // announced this way, so the size can only be noticed while the body arrives; the name of 3
    // MiB above was still accepted.
    for (qint64 sent = 0; sent <= 4 * 1024 * 1024; sent += chunk.size())
        chunked += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    chunked += "0\r\n\r\n";
    server.rawAnswer = chunked;
    // Sent without pauses, so the refusal cannot come from the time limit being used up by a slow
    // answer.
    server.drip = 0ms;
    EXPECT_EQ(ids(runOnce(*collector, ollamaSlot(true))), QStringList{"Ollama:unavailable-model"});
}

TEST_F(RunningModelsCollectorTest, TheMainThreadGoesOnWhileAnOllamaAnswerIsDecoded)
{
    test::FakeOllamaServer server;
    ASSERT_TRUE(server.isListening());
    server.body = R"({"models":[{"name":"m"}]})";
    // The decoder signals "entered" when it begins and then waits for "release". The semaphores
    // and the flag are captured by reference, so they are declared before the collector that uses
    // them.
    QSemaphore entered;
    QSemaphore release;
    // Atomic because the decoder sets it on another thread while the test reads it on the main
    // one.
    std::atomic<bool> decoded = false;
    auto collector = makeCollector(server.baseURL(), [&](const QByteArray& body) {
        entered.release();
        // Held until the test has seen the main thread go on; the guard only ends a wait that
        // would otherwise never end.
        release.tryAcquire(1, 10000);
        // Set only after the wait, so false means that the decode is still being held.
        decoded = true;
        return OllamaRunningModelsResponse::decode(body, 64);
    });
    collector->startRunningModelsRefresh(ollamaSlot(true));
    // Looks at the semaphore while spinning the event loop. Acquiring it here would block the main
    // thread, which still has to carry the request to the server and back.
    ASSERT_TRUE(test::spinUntil([&] { return entered.available() > 0; }, 10000ms));

    // While the answer is being decoded, a second run publishes its application rows.
    const std::size_t before = lists.size();
    collector->startRunningModelsRefresh(ollamaSlot(true));
    EXPECT_TRUE(test::spinUntil([&] { return lists.size() > before; }, 10000ms));
    // Still false, so the second run's rows were published during the decode and not after it.
    EXPECT_FALSE(decoded);

    // Two permits, one for each run's decode; with a single one the other decode would sit out its
    // ten-second guard.
    release.release(2);
    // Three more lists than before: the second run's application rows and then the whole list of
    // each run.
    ASSERT_TRUE(test::spinUntil([&] { return lists.size() == before + 3; }, 10000ms));
    EXPECT_EQ(ids(lists.back()), QStringList{"Ollama:m"});
    // The first of the two whole lists. The entry at "before" itself is the second run's early
    // list.
    EXPECT_EQ(ids(lists[before + 1]), QStringList{"Ollama:m"});
}

TEST_F(RunningModelsCollectorTest, AnEncodedOrEndlessOllamaAnswerEndsAndHoldsNoConnection)
{
    test::FakeOllamaServer server;
    ASSERT_TRUE(server.isListening());
    auto collector = makeCollector(server.baseURL());
    // Ends without the blank line, so each case can add its own headers.
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    const QByteArray models = R"({"models":[{"name":"m"}]})";
    // The deflate case carries plain JSON that would decode well; only its header is untrue, so
    // the answer must fail on the encoding.
    const struct {
        const char* name;
        QByteArray answer;
        bool streams;
    } cases[] = {
        {"gzip that does not inflate", head + "Content-Encoding: gzip\r\nContent-Length: 7\r\n\r\nnotgzip", false},
        {"deflate", head + "Content-Encoding: deflate\r\nContent-Length: " + QByteArray::number(models.size()) +
                        "\r\n\r\n" + models, false},
        // One chunk announced as 2^60 bytes, sent for as long as it is taken.
        {"an endless chunk", head + "Transfer-Encoding: chunked\r\n\r\n1000000000000000\r\n{\"models\":[", true},
    };
    // More answers than Qt keeps connections to one host.
    for (int round = 0; round < 3; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            server.rawAnswer = c.answer;
            server.streams = c.streams;
            // Read before the run, since the connection may close before runOnce() returns.
            const int closedBefore = server.closedConnections;
            EXPECT_EQ(ids(runOnce(*collector, ollamaSlot(true), 10000ms)), QStringList{"Ollama:unavailable-model"});
            // The row alone is not enough: the query may be over for the collector while its
            // connection is still open.
            EXPECT_TRUE(test::spinUntil([&] { return server.closedConnections > closedBefore; }, 10000ms));
            // The server sends for as long as it is read, so staying under 64 MiB shows that the
            // reader stopped by itself.
            EXPECT_LT(server.streamedBytes, qint64(64) << 20);
        }
    }
    // An empty raw answer brings the plain body back into use. The good answer that follows shows
    // that the same collector can still get a connection after all the failures.
    server.rawAnswer.clear();
    server.streams = false;
    server.body = models;
    EXPECT_EQ(ids(runOnce(*collector, ollamaSlot(true))), QStringList{"Ollama:m"});
}

TEST_F(RunningModelsCollectorTest, ACollectorDestroyedWhileItsQueryWaitsPublishesNothing)
{
    test::FakeOllamaServer server;
    ASSERT_TRUE(server.isListening());
    // Keeps the query open, so that the collector is destroyed in the middle of it.
    server.silent = true;
    auto collector = makeCollector(server.baseURL());
    collector->startRunningModelsRefresh(ollamaSlot(true));
    // Waits for the request to reach the server; destroyed any sooner, the collector might not
    // have sent it yet.
    ASSERT_TRUE(test::spinUntil([&] { return server.requestCount == 1; }));
    ASSERT_EQ(lists.size(), 1u);  // the application rows, published before the query
    collector.reset();
    test::settle();
    // Still the one list from before: the abandoned query adds neither model rows nor the
    // unavailable row.
    EXPECT_EQ(lists.size(), 1u);
}

}  // namespace
}  // namespace tarvel
