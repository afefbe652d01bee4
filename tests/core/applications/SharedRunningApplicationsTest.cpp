/*
 * Counts walks of a fake application list to check that everything asking for the running
 * applications in one tick is served from a single walk. The fixture places one
 * SharedRunningApplications over the fake list and the test clock, and both the local monitor and
 * the additional application monitor read through it. Tests move time forward or back and compare
 * the walk counter: a reused result leaves it alone, and one that no longer counts as fresh raises
 * it by one.
 */
#include "app/core/applications/AdditionalAIApplicationMonitor.h"
#include "app/core/applications/SharedRunningApplications.h"
#include "tests/support/FakeOllamaServer.h"
#include "tests/support/LocalMonitorFixture.h"

using namespace tarvel;
using namespace tarvel::test;

namespace {

class OneWalkPerTick : public LocalMonitorFixture {
protected:
    void SetUp() override
    {
        LocalMonitorFixture::SetUp();
        aiClient = std::make_shared<FakeAIProcessClient>();
        ollamaClient = std::make_shared<FakeOllamaClient>();
        server = std::make_unique<FakeOllamaServer>();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // server that has no port.
        ASSERT_TRUE(server->isListening());
        ollamaBaseURL = server->baseURL();
        server->serveFile(fixture(QStringLiteral("ollama-ps/three-models.json")));
        sharedApplications = std::make_shared<SharedRunningApplications>(applications, clock);
        // Both slots, the run's rows and the presence events all have something to look for.
        applications->applications = {{QStringLiteral("com.openai.chat"), QStringLiteral("ChatGPT"), 10, {}},
                                      {QStringLiteral("ollama"), QStringLiteral("Ollama"), 20, {}},
                                      {QStringLiteral("lm-studio"), QStringLiteral("LM Studio"), 30, {}}};
        ollamaClient->reply = OllamaMonitorSnapshot{};
        ollamaClient->reply->isRunning = ollamaClient->reply->isAvailable = true;
    }

    std::unique_ptr<FakeOllamaServer> server;
};

TEST_F(OneWalkPerTick, SlotsRowsPresenceAndTheApplicationMonitorShareOneWalk)
{
    auto monitor = makeMonitor();
    AdditionalAIApplicationMonitor additional(std::nullopt, sharedApplications, *defaults);
    int runs = 0;
    QObject::connect(monitor.get(), &LocalMonitor::runningModelsChanged, [&] { ++runs; });

    monitor->start();
    additional.refresh();
    // The run completes through the event loop, so the counter is read only after the run has
    // reported. Reading it sooner could miss a walk made late in the run.
    ASSERT_TRUE(spinUntil([&] { return runs == 1; }));
    EXPECT_EQ(applications->walks, 1);
    EXPECT_FALSE(monitor->runningModels().empty());

    // The next tick walks once more, however many readers it has.
    pass(*monitor);
    ASSERT_TRUE(spinUntil([&] { return runs == 2; }));
    additional.refresh();
    EXPECT_EQ(applications->walks, 2);

    // An application that quits is seen at the next tick, not later.
    applications->applications.pop_back();
    pass(*monitor);
    additional.refresh();
    EXPECT_EQ(applications->walks, 3);
    // Without this check the loop below would pass on an empty list and prove nothing.
    EXPECT_FALSE(additional.applications().empty());
    for (const AdditionalAIApplicationStatus& status : additional.applications())
        EXPECT_FALSE(status.isRunning) << status.displayName.toStdString();
    monitor->stop();
}

TEST_F(OneWalkPerTick, AClockSetBackWalksAgain)
{
    SharedRunningApplications shared(applications, clock);
    shared.runningApplications();
    clock.advance(1);
    shared.runningApplications();
    EXPECT_EQ(applications->walks, 1);
    // With the walk at time t, the clock now reads t - 4. A negative age must not count as fresh,
    // or the old list would be kept until time caught up.
    clock.advance(-5);
    shared.runningApplications();
    EXPECT_EQ(applications->walks, 2);
    // The age is now exactly maxAgeSeconds, which is already too old: the limit itself is
    // excluded.
    clock.advance(SharedRunningApplications::maxAgeSeconds);
    shared.runningApplications();
    EXPECT_EQ(applications->walks, 3);
}

}  // namespace
