/*
 * Checks that a MonitorAPIServer built over a monitor and an application presence monitor reports
 * what those two hold. Each test fills the fixture's fakes, starts the monitor, builds the server
 * and calls handleRequest directly without opening a listener. Bodies are decoded back into the
 * response types and compared with the monitor's own values or with the figures given to the
 * fakes.
 */
#include "app/core/applications/AdditionalAIApplicationMonitor.h"
#include "app/link/MonitorAPI.h"
#include "app/link/MonitorAPIServer.h"
#include "tests/support/FakeOllamaServer.h"
#include "tests/support/LocalMonitorFixture.h"

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

class ServerSources : public test::LocalMonitorFixture {};

// The body of a 200 answer, or an empty text.
QByteArray bodyOf(const QByteArray& response)
{
    // Another status gives an empty text, so the error object of a refusal is not passed on as if
    // it were data.
    if (!response.startsWith("HTTP/1.1 200 OK\r\n"))
        return {};
    return response.mid(response.indexOf("\r\n\r\n") + 4);
}

}  // namespace

TEST_F(ServerSources, ServesTheMonitorsCurrentState)
{
    auto monitor = makeMonitor();
    monitor->start();
    pass(*monitor);
    // These two conditions keep the comparisons below from passing merely because both sides are
    // empty.
    ASSERT_TRUE(monitor->snapshot().isAvailable);
    ASSERT_FALSE(monitor->events().empty());

    // Has to be in place before presence.refresh(), which looks for the definition's "lm-studio"
    // in this list and so finds it running.
    applications->applications = {{QStringLiteral("lm-studio"), QStringLiteral("LM Studio"), 4242, QString()}};
    AdditionalAIApplicationMonitor presence(
        std::vector<AdditionalAIApplicationDefinition>{{QStringLiteral("lm-studio"), QStringLiteral("LM Studio"),
                                                        {QStringLiteral("lm-studio")}, {QStringLiteral("LM Studio")},
                                                        AdditionalAIApplicationDefinition::MonitoringSupport::presenceOnly,
                                                        QStringLiteral("起動の有無のみ監視します。")}},
        applications, *defaults);
    presence.refresh();

    MonitorAPIServerEnvironment env;
    env.clock = &clock;
    env.defaults = defaults.get();
    MonitorAPIServer server(*monitor, presence, env);
    const auto get = [&](const char* path) {
        return bodyOf(server.handleRequest(QByteArray("GET ") + path + " HTTP/1.1\r\n\r\n", QStringLiteral("10.8.0.2")));
    };

    const auto status = decodeBody<MonitorAPIStatusResponse>(get("/api/v1/status"));
    // The test runs no further pass between the request and this reading, so both sides describe
    // the same moment.
    EXPECT_EQ(status, MonitorAPIStatusResponse(monitor->snapshot()));
    const auto snapshot = decodeBody<MonitorAPISnapshotResponse>(get("/api/v1/snapshot"));
    EXPECT_EQ(snapshot.host.name, monitor->snapshot().hostName);
    EXPECT_EQ(snapshot.refreshedAt, monitor->snapshot().refreshedAt);
    const auto events = decodeBody<MonitorAPIEventsResponse>(get("/api/v1/events?limit=1"));
    ASSERT_EQ(events.events.size(), 1u);
    // With limit=1 the one event returned must be the front of the monitor's list, which is the
    // newest.
    EXPECT_EQ(events.events[0], MonitorAPIEvent(monitor->events().front()));
    const auto history = decodeBody<MonitorAPIHistoryResponse>(get("/api/v1/history"));
    EXPECT_EQ(history, historyResponse(*monitor));
    const auto apps = decodeBody<AdditionalAIApplicationsResponse>(get("/api/v1/applications"));
    ASSERT_EQ(apps.applications.size(), 1u);
    EXPECT_TRUE(apps.applications[0].isRunning);
    EXPECT_EQ(apps.refreshedAt, clock.now());
    // Reading changes nothing in what is read.
    EXPECT_EQ(decodeBody<MonitorAPIStatusResponse>(get("/api/v1/status")), status);
    monitor->stop();
}

TEST_F(ServerSources, TheSnapshotCarriesTheRunsRowsAndTheTwoSlots)
{
    // The fakes are replaced before makeMonitor(), so that the monitor is built with these clients
    // and not the fixture's earlier ones.
    aiClient = std::make_shared<test::FakeAIProcessClient>();
    ollamaClient = std::make_shared<test::FakeOllamaClient>();
    AIProcessMonitorSnapshot claude;
    claude.isRunning = claude.isAvailable = true;
    claude.cpuUsage = 0.5;
    aiClient->replies[QStringLiteral("Claude")] = claude;
    // Copied from the Claude reply to keep isRunning and isAvailable true; the CPU and memory
    // figures are then set apart, so a mix-up between the two would show.
    AIProcessMonitorSnapshot ollama = claude;
    ollama.cpuUsage = 1.25;
    ollama.memoryBytes = 2048;
    ollamaClient->reply = ollama;
    // Created before the monitor, so it is destroyed after it and can still answer while the
    // monitor exists.
    auto fakeOllama = std::make_unique<test::FakeOllamaServer>();
    fakeOllama->serveFile(test::fixture(QStringLiteral("ollama-ps/idle.json")));
    ollamaBaseURL = fakeOllama->baseURL();
    applications->applications = {{QStringLiteral("ollama"), QString(), 0, QString()}};

    auto monitor = makeMonitor();
    monitor->start();
    // The Ollama row depends on a reply from the fake server, which needs the event loop, so the
    // test spins until both rows are there.
    ASSERT_TRUE(test::spinUntil([&] { return monitor->snapshot().runningModels.size() == 2; }));

    AdditionalAIApplicationMonitor presence(std::vector<AdditionalAIApplicationDefinition>{}, applications, *defaults);
    MonitorAPIServerEnvironment env;
    env.clock = &clock;
    env.defaults = defaults.get();
    MonitorAPIServer server(*monitor, presence, env);
    const auto snapshot = decodeBody<MonitorAPISnapshotResponse>(
        bodyOf(server.handleRequest("GET /api/v1/snapshot HTTP/1.1\r\n\r\n", QStringLiteral("10.8.0.2"))));
    ASSERT_EQ(snapshot.aiModels.size(), 2u);
    EXPECT_EQ(snapshot.aiModels[0].id, QStringLiteral("app:ClaudeCode"));
    // The two replies surface in different places: Claude's 0.5 in its model row, Ollama's 2048
    // bytes in the idle row, and Ollama's 1.25 in the application slot checked further down.
    EXPECT_EQ(snapshot.aiModels[0].cpuUsage, 0.5);
    EXPECT_EQ(snapshot.aiModels[1].id, QStringLiteral("Ollama:idle"));
    EXPECT_EQ(snapshot.aiModels[1].memoryBytes, 2048u);
    ASSERT_EQ(snapshot.aiApplications.size(), 2u);
    EXPECT_EQ(snapshot.aiApplications[1].name, QStringLiteral("Ollama"));
    EXPECT_TRUE(snapshot.aiApplications[1].running);
    EXPECT_EQ(snapshot.aiApplications[1].cpuUsage, 1.25);
    EXPECT_FALSE(snapshot.aiApplications[0].running);
    monitor->stop();
}
