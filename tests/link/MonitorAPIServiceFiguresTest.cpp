// A figure from the parent's side that is no number, or none a machine has, against the
// parent's API over real TCP and the child's client reading it: the snapshot is answered.
#include "app/core/clients/AIProcessServiceClient.h"
#include "app/link/MonitorAPI.h"
#include "app/link/MonitorAPIClient.h"
#include "app/link/MonitorAPIServer.h"
#include "tests/support/ParentFixture.h"

#include <QNetworkAccessManager>
#include <QTimer>

#include <gtest/gtest.h>

#include <limits>

using namespace tarvel;

namespace {

// A service connection that answers its one request with a set dictionary, from the event loop.
class AnsweringConnection final : public ServiceConnection, public std::enable_shared_from_this<AnsweringConnection> {
public:
    AnsweringConnection(QVariantMap answer, std::shared_ptr<int> unanswered)
        : m_answer(std::move(answer)), m_unanswered(std::move(unanswered))
    {
    }
    void setInterruptionHandler(std::function<void()>) override {}
    void setInvalidationHandler(std::function<void()> handler) override { m_invalidated = std::move(handler); }
    void resume() override {}
    bool isUsable() const override { return true; }
    void send(const QString&, const QVariantList&, std::function<void(const QVariantMap&)> reply,
              std::function<void(const QString&)>) override
    {
        ++*m_unanswered;
        QTimer::singleShot(0, [self = shared_from_this(), reply = std::move(reply)] {
            --*self->m_unanswered;
            if (!std::exchange(self->m_answered, true))
                reply(self->m_answer);
        });
    }
    void invalidate() override
    {
        m_answered = true;
        if (auto handler = std::exchange(m_invalidated, nullptr))
            handler();
    }

private:
    QVariantMap m_answer;
    std::shared_ptr<int> m_unanswered;
    std::function<void()> m_invalidated;
    bool m_answered = false;
};

class AnsweringConnector final : public ServiceConnector {
public:
    QVariantMap answer;
    std::shared_ptr<int> unanswered = std::make_shared<int>(0);
    std::shared_ptr<ServiceConnection> open(const QString&, const QString&) override
    {
        return std::make_shared<AnsweringConnection>(answer, unanswered);
    }
};

class ServiceFiguresOverTheAPI : public test::ParentFixture {
protected:
    void SetUp() override
    {
        ParentFixture::SetUp();
        startParent();
        // A monitor that asks a real client, its passes made by the test alone.
        monitor->stop();
        aiServiceClient = std::make_shared<AIProcessServiceClient>(connector, host.processorCount(),
                                                                   AIProcessServiceClient::Limits());
        monitor = makeMonitor();
        // The ChatGPT application runs, so its slot is asked of the service at every pass.
        applications->applications.push_back({QStringLiteral("com.openai.chat"), QStringLiteral("ChatGPT"), 0, {}});
    }
    void TearDown() override
    {
        // The runs of running models still asking the service end first.
        EXPECT_TRUE(test::spinUntil([&] { return *connector->unanswered == 0; }));
        test::settle();
        server.reset();
        monitor->stop();
    }

    void startServer(const std::function<void(MonitorAPISources&)>& change = {})
    {
        MonitorAPISources sources = MonitorAPISources::of(*monitor, *presence);
        if (change)
            change(sources);
        server = listeningServer(sources);
    }

    MonitorAPIResult<MonitorAPISnapshotResponse> childReadsSnapshot()
    {
        MonitorAPIClient client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server->listeningPort())), network);
        return test::run(client.get<MonitorAPISnapshotResponse>(QStringLiteral("/api/v1/snapshot")));
    }

    std::shared_ptr<AnsweringConnector> connector = std::make_shared<AnsweringConnector>();
    std::unique_ptr<MonitorAPIServer> server;
    QNetworkAccessManager network;
};

TEST_F(ServiceFiguresOverTheAPI, AServiceFigureNoMachineHasLeavesTheSlotUnavailableAndTheSnapshotAnswered)
{
    startServer();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const QVariantMap good = {{QStringLiteral("isRunning"), true},
                              {QStringLiteral("isAvailable"), true},
                              {QStringLiteral("applicationVersion"), QStringLiteral("1.0")},
                              {QStringLiteral("cpuUsage"), 0.5},
                              {QStringLiteral("memoryBytes"), quint64(300) << 20}};
    struct Case {
        const char* key;
        QVariant value;
    };
    const Case cases[] = {
        {"cpuUsage", nan}, {"cpuUsage", inf},     {"cpuUsage", -inf}, {"cpuUsage", -0.5},
        {"cpuUsage", 1e300}, {"memoryBytes", -1}, {"memoryBytes", nan}, {"memoryBytes", 1e300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.toString().toStdString());
        connector->answer = good;
        connector->answer.insert(QString::fromLatin1(c.key), c.value);
        pass(*monitor);
        const auto bad = childReadsSnapshot();
        ASSERT_TRUE(bad.succeeded());
        const MonitorAPIAIApplication& codex = bad.value().aiApplications.at(0);
        EXPECT_TRUE(codex.running);
        EXPECT_FALSE(codex.available);
        EXPECT_EQ(codex.cpuUsage, 0.0);

        // The next good answer is shown again.
        connector->answer = good;
        pass(*monitor);
        const auto next = childReadsSnapshot();
        ASSERT_TRUE(next.succeeded());
        EXPECT_TRUE(next.value().aiApplications.at(0).available);
        EXPECT_EQ(next.value().aiApplications.at(0).cpuUsage, 0.5);
    }
}

// Should a figure that is no number reach the parent's state by another way, the snapshot is
// still answered, the figure written as one the child takes.
TEST_F(ServiceFiguresOverTheAPI, AFigureThatIsNoNumberInTheParentsStateIsWrittenAsOneTheChildTakes)
{
    LocalMonitorSnapshot state;
    startServer([&](MonitorAPISources& sources) {
        sources.snapshot = [&]() -> const LocalMonitorSnapshot& { return state; };
    });
    pass(*monitor);
    state = monitor->snapshot();
    state.uptime = std::numeric_limits<double>::quiet_NaN();
    state.chatGPT.cpuUsage = std::numeric_limits<double>::infinity();
    const auto read = childReadsSnapshot();
    ASSERT_TRUE(read.succeeded());
    EXPECT_EQ(read.value().metrics.uptime, 0.0);
    EXPECT_EQ(read.value().aiApplications.at(0).cpuUsage, 0.0);
}

}  // namespace
