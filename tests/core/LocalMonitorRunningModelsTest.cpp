/*
 * Follows the list of running models from its sources to what the monitor publishes. A pass fills
 * the slots of the snapshot and publishes it; a separate run then asks for "Claude" and, while the
 * Ollama slot is running, queries the fake HTTP server, and publishes the resulting rows. Because
 * a run can outlast its pass, the tests delay answers or keep the server silent and look at the
 * rows in between. Tests that destroy the monitor with delayed answers outstanding wait for those
 * answers before they end.
 */
#include "tests/support/FakeOllamaServer.h"
#include "tests/support/LocalMonitorFixture.h"

#include <algorithm>

using namespace tarvel;
using namespace tarvel::test;

namespace {

AIProcessMonitorSnapshot reply(double cpu, quint64 memory)
{
    AIProcessMonitorSnapshot s;
    s.isRunning = true;
    s.isAvailable = true;
    s.cpuUsage = cpu;
    s.memoryBytes = memory;
    return s;
}

class LocalMonitorRunningModelsTest : public LocalMonitorFixture {
protected:
    // Prepares both fake clients and the server address before a test body makes its monitor.
    void SetUp() override
    {
        LocalMonitorFixture::SetUp();
        aiClient = std::make_shared<FakeAIProcessClient>();
        ollamaClient = std::make_shared<FakeOllamaClient>();
        server = std::make_unique<FakeOllamaServer>();  // after the application object
        ASSERT_TRUE(server->isListening());
        ollamaBaseURL = server->baseURL();
    }

    static std::vector<QString> rowIds(const std::vector<RunningAIModel>& rows)
    {
        std::vector<QString> ids;
        for (const RunningAIModel& row : rows)
            ids.push_back(row.id);
        return ids;
    }

    std::unique_ptr<FakeOllamaServer> server;
};

TEST_F(LocalMonitorRunningModelsTest, EachPassFillsTheSlotsThenPublishesTheRunsListAndPresenceEvents)
{
    // ChatGPT and Ollama are in the application list, Claude is not, so the Claude Code row can
    // come only from the service reply.
    applications->applications = {{QStringLiteral("com.openai.chat"), QStringLiteral("ChatGPT"), 0, {}},
                                  {QStringLiteral("ollama"), QStringLiteral(""), 0, {}}};
    aiClient->replies[QStringLiteral("Codex")] = reply(0.25, 300);
    aiClient->replies[QStringLiteral("Claude")] = reply(0.5, 100);  // the command line, no desktop application
    ollamaClient->reply = reply(1.5, 4096);
    server->serveFile(fixture(QStringLiteral("ollama-ps/three-models.json")));

    auto monitor = makeMonitor();
    int snapshotChanges = 0;
    QObject::connect(monitor.get(), &LocalMonitor::snapshotChanged, [&] { ++snapshotChanges; });
    monitor->start();

    // The slots come with the snapshot; the run starts after it and does not hold up the pass.
    const LocalMonitorSnapshot& s = monitor->snapshot();
    EXPECT_TRUE(s.chatGPT.isRunning);
    EXPECT_EQ(s.chatGPT.appName, QStringLiteral("Codex (Service)"));
    EXPECT_EQ(s.chatGPT.cpuUsage, 0.25);
    EXPECT_EQ(s.ollama.memoryBytes, 4096u);
    EXPECT_EQ(ollamaClient->asked, 1);
    // The application rows do not wait for the Ollama query, which is still under way.
    EXPECT_EQ(rowIds(s.runningModels), (std::vector{QStringLiteral("app:ChatGPT"), QStringLiteral("app:ClaudeCode")}));
    EXPECT_TRUE(monitor->isRunning());

    // Two application rows and the three models of the served file.
    ASSERT_TRUE(spinUntil([&] { return monitor->runningModels().size() == 5; }));
    const std::vector<QString> expected = {QStringLiteral("app:ChatGPT"), QStringLiteral("app:ClaudeCode"),
                                           QStringLiteral("Ollama:llama3.2:3b"), QStringLiteral("Ollama:qwen2.5:0.5b"),
                                           QStringLiteral("Ollama:nomic-embed-text:latest")};
    EXPECT_EQ(rowIds(monitor->runningModels()), expected);
    EXPECT_EQ(rowIds(monitor->snapshot().runningModels), expected);
    EXPECT_EQ(monitor->runningModels()[2].cpuUsage, 1.5);  // the Ollama slot's figures
    EXPECT_EQ(monitor->runningModels()[1].cpuUsage, 0.5);
    EXPECT_EQ(server->requestCount, 1);

    // The run's real "Claude" answer drives the presence events: Claude Code was running
    // at the first check, as was Ollama.
    const auto titles = newTitles(*monitor, 0);
    EXPECT_NE(std::find(titles.begin(), titles.end(), format(u"%@を検出", QStringLiteral("Claude Code"))), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), format(u"%@を検出", QStringLiteral("Ollama"))), titles.end());

    // Next pass: the command line quits, Ollama quits; no query while its slot is not running.
    aiClient->replies[QStringLiteral("Claude")].isRunning = false;
    // Ollama is the last entry, so this removes it and leaves ChatGPT running.
    applications->applications.pop_back();
    const size_t before = monitor->events().size();
    pass(*monitor);
    ASSERT_TRUE(spinUntil([&] { return rowIds(monitor->runningModels()) == std::vector{QStringLiteral("app:ChatGPT")}; }));
    EXPECT_FALSE(monitor->snapshot().ollama.isRunning);
    EXPECT_EQ(server->requestCount, 1);
    const auto later = newTitles(*monitor, before);
    EXPECT_NE(std::find(later.begin(), later.end(), format(u"%@が終了しました", QStringLiteral("Claude Code"))),
              later.end());
    EXPECT_GT(snapshotChanges, 2);
    monitor->stop();
}

TEST_F(LocalMonitorRunningModelsTest, RunsAreNotSerialisedAndAMonitorGoneMidRunPublishesNothing)
{
    aiClient->replies[QStringLiteral("Claude")] = reply(0.5, 100);
    // Long enough for both passes to finish while the first answer is outstanding.
    aiClient->delayMs[QStringLiteral("Claude")] = 200;
    auto monitor = makeMonitor();
    monitor->start();
    pass(*monitor);  // a second run starts while the first still waits
    EXPECT_EQ(std::count(aiClient->asked.begin(), aiClient->asked.end(), QStringLiteral("Claude")), 2);
    // Neither run has its answer yet, so there is no Claude Code row to show.
    EXPECT_TRUE(monitor->runningModels().empty());
    ASSERT_TRUE(spinUntil([&] { return !monitor->runningModels().empty(); }));
    EXPECT_EQ(rowIds(monitor->runningModels()), std::vector{QStringLiteral("app:ClaudeCode")});

    pass(*monitor);
    monitor->stop();
    // Three requests, two from the start and the pass after it and one from the last pass, and the
    // delay applies to all three.
    const int asked = int(std::count(aiClient->asked.begin(), aiClient->asked.end(), QStringLiteral("Claude")));
    monitor.reset();  // the run waiting for "Claude" ends without touching it
    // The fake client still delivers its answers after the monitor is destroyed; waiting for all
    // of them gives the abandoned run its chance to touch the monitor.
    ASSERT_TRUE(spinUntil([&] { return aiClient->delayedAnswers == asked; }));
    ASSERT_TRUE(settle());
}

TEST_F(LocalMonitorRunningModelsTest, APassThatFindsTheSameRowsPublishesOneSnapshot)
{
    // Every published snapshot repaints the dashboards: one a pass, and the rows only when
    // a run found others than the last one.
    aiClient->replies[QStringLiteral("Claude")] = reply(0.5, 100);
    auto monitor = makeMonitor();
    monitor->start();
    // Checked without spinning: the reply comes at once, so the run has ended before start()
    // returns. The exact counts below depend on this too.
    ASSERT_EQ(rowIds(monitor->runningModels()), std::vector{QStringLiteral("app:ClaudeCode")});

    int snapshots = 0;
    int rowChanges = 0;
    QObject::connect(monitor.get(), &LocalMonitor::snapshotChanged, [&] { ++snapshots; });
    QObject::connect(monitor.get(), &LocalMonitor::runningModelsChanged, [&] { ++rowChanges; });
    // For a changed figure the pass first publishes a snapshot with the old rows, then the run
    // publishes one with the new rows, which makes two. With 0.5 again the run finds what it found
    // before and publishes nothing, leaving the pass's one.
    const struct {
        const char* what;
        double claudeUsage;
        int snapshots;
        int rowChanges;
    } cases[] = {
        {"same rows", 0.5, 1, 0},
        {"same rows again", 0.5, 1, 0},
        {"a row's figure changed", 0.75, 2, 1},
    };
    for (const auto& c : cases) {
        // The signal handlers count into these variables by reference, so each case has to start
        // them from zero.
        snapshots = rowChanges = 0;
        aiClient->replies[QStringLiteral("Claude")] = reply(c.claudeUsage, 100);
        pass(*monitor);
        EXPECT_EQ(snapshots, c.snapshots) << c.what;
        EXPECT_EQ(rowChanges, c.rowChanges) << c.what;
    }
    EXPECT_EQ(monitor->runningModels().at(0).cpuUsage, 0.75);
    monitor->stop();
}

TEST_F(LocalMonitorRunningModelsTest, ANewSnapshotCarriesTheLastRunsRowsUntilItsOwnRunPublishes)
{
    aiClient->replies[QStringLiteral("Claude")] = reply(0.5, 100);
    auto monitor = makeMonitor();
    monitor->start();
    ASSERT_TRUE(spinUntil([&] { return !monitor->runningModels().empty(); }));

    // The next run waits for its answer, so the pass's snapshot is published well before it.
    const auto claudeAsks = [&] {
        return int(std::count(aiClient->asked.begin(), aiClient->asked.end(), QStringLiteral("Claude")));
    };
    // The start's request was answered without delay and does not show up in delayedAnswers, so it
    // is subtracted from the total below.
    const int answeredAtOnce = claudeAsks();
    aiClient->delayMs[QStringLiteral("Claude")] = 200;
    std::vector<std::vector<QString>> published;
    // Connected after the first run, so the list holds only what the next pass and its run
    // publish. The rows are copied at the moment of the signal because the snapshot changes later.
    QObject::connect(monitor.get(), &LocalMonitor::snapshotChanged,
                     [&] { published.push_back(rowIds(monitor->snapshot().runningModels)); });
    pass(*monitor);
    ASSERT_FALSE(published.empty());
    // An empty entry would mean that the new snapshot had dropped the row while its run was
    // waiting.
    for (const auto& rows : published)
        EXPECT_EQ(rows, std::vector{QStringLiteral("app:ClaudeCode")});
    monitor->stop();
    const int delayed = claudeAsks() - answeredAtOnce;
    monitor.reset();
    ASSERT_TRUE(spinUntil([&] { return aiClient->delayedAnswers == delayed; }));
    ASSERT_TRUE(settle());
}

TEST_F(LocalMonitorRunningModelsTest, TheRowsOfAStoppedOllamaServerGoAtOnceAndDoNotComeBackWhenItStartsAgain)
{
    const RunningApplication ollama{QStringLiteral("ollama"), QStringLiteral(""), 0, {}};
    applications->applications = {ollama};
    ollamaClient->reply = reply(1.5, 4096);
    server->serveFile(fixture(QStringLiteral("ollama-ps/three-models.json")));
    auto monitor = makeMonitor();
    monitor->start();
    ASSERT_TRUE(spinUntil([&] { return monitor->runningModels().size() == 3; }));

    std::vector<std::vector<QString>> published;
    QObject::connect(monitor.get(), &LocalMonitor::snapshotChanged,
                     [&] { published.push_back(rowIds(monitor->snapshot().runningModels)); });

    applications->applications.clear();  // the server stops
    // This pass's own snapshot must already be without the models, since the check at the end
    // covers everything published from here on.
    pass(*monitor);
    EXPECT_FALSE(monitor->snapshot().ollama.isRunning);

    // It starts again, and its first answer is slow to come: the old models are not shown meanwhile.
    applications->applications = {ollama};
    // The server takes the request but gives no answer, so the query stays open through the check.
    server->silent = true;
    pass(*monitor);
    EXPECT_TRUE(monitor->snapshot().ollama.isRunning);
    // One request from the start and one now; the pass with the server stopped made none.
    ASSERT_TRUE(spinUntil([&] { return server->requestCount == 2; }));

    ASSERT_FALSE(published.empty());
    for (const std::vector<QString>& rows : published)
        EXPECT_EQ(rows, std::vector<QString>{});
    monitor->stop();
}

}  // namespace
