#include "app/core/AdditionalAIApplicationMonitor.h"
#include "app/link/MonitorAPI.h"
#include "app/link/MonitorAPIServer.h"
#include "platform/linux/LinuxNetworkInterfaces.h"
#include "tests/e2e/NetworkNamespaces.h"
#include "tests/support/LocalMonitorFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <iostream>

using namespace tarvel;
using namespace std::chrono_literals;

namespace {

constexpr auto serveVariable = "TARVEL_E2E_SERVE";
constexpr auto listeningLine = "tarvel-e2e-server-listening";

// A parent with a real local monitor over fake readings and one running catalog application.
class ParentFixture : public test::LocalMonitorFixture {
protected:
    std::unique_ptr<LocalMonitor> monitor;
    std::unique_ptr<AdditionalAIApplicationMonitor> presence;

    void startParent()
    {
        monitor = makeMonitor();
        monitor->start();
        pass(*monitor);
        applications->applications = {{QStringLiteral("lm-studio"), QStringLiteral("LM Studio"), 4242, QString()}};
        presence = std::make_unique<AdditionalAIApplicationMonitor>(
            std::vector<AdditionalAIApplicationDefinition>{
                {QStringLiteral("lm-studio"), QStringLiteral("LM Studio"), {QStringLiteral("lm-studio")},
                 {QStringLiteral("LM Studio")}, AdditionalAIApplicationDefinition::MonitoringSupport::presenceOnly,
                 QStringLiteral("起動の有無のみ監視します。")}},
            applications, *defaults);
        presence->refresh();
    }

    MonitorAPIServerEnvironment environment(quint16 port)
    {
        MonitorAPIServerEnvironment env;
        env.clock = &clock;
        env.defaults = defaults.get();
        env.port = port;
        env.interfaces = std::make_shared<LinuxNetworkInterfaces>();
        return env;
    }
};

class ServerOverLoopback : public ParentFixture {};
class ServerInNamespaces : public ParentFixture {};
class NamespaceServerProcess : public ParentFixture {};

QByteArray bodyOf(const QByteArray& response)
{
    return response.mid(response.indexOf("\r\n\r\n") + 4);
}

}  // namespace

TEST_F(ServerOverLoopback, RefusesALoopbackPeerWithTheRealInterfaceCheck)
{
    startParent();
    MonitorAPIServer server(*monitor, *presence, environment(0));
    server.start();
    ASSERT_TRUE(server.isListening());

    QTcpSocket peer;
    QByteArray answer;
    bool closed = false;
    QObject::connect(&peer, &QTcpSocket::connected, [&] { peer.write("GET /api/v1/status HTTP/1.1\r\n\r\n"); });
    QObject::connect(&peer, &QTcpSocket::readyRead, [&] { answer += peer.readAll(); });
    QObject::connect(&peer, &QTcpSocket::disconnected, [&] { closed = true; });
    peer.connectToHost(QHostAddress::LocalHost, server.listeningPort());
    ASSERT_TRUE(test::spinUntil([&] { return closed; }));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 403 Forbidden\r\n")) << answer.toStdString();
    EXPECT_TRUE(answer.endsWith(R"({"error":"vpn_required"})")) << answer.toStdString();
    EXPECT_EQ(server.activeSessionCount(), 0);
    monitor->stop();
}

// The server half of the namespace test, started by it inside the parent namespace
// (`ip netns exec` gives it that namespace's own /sys). Serves until its input closes.
TEST_F(NamespaceServerProcess, Serve)
{
    if (qEnvironmentVariableIsEmpty(serveVariable))
        GTEST_SKIP() << "runs only as the server process of ServerInNamespaces";
    startParent();
    MonitorAPIServer server(*monitor, *presence, environment(MonitorAPIServerEnvironment::defaultPort));
    server.start();
    ASSERT_TRUE(server.isListening());
    std::cout << listeningLine << std::endl;

    bool inputClosed = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char byte;
        if (read(STDIN_FILENO, &byte, 1) <= 0) {
            inputClosed = true;
            input.setEnabled(false);
        }
    });
    test::spinUntil([&] { return inputClosed; }, 120s);
    server.stop();
    monitor->stop();
}

TEST_F(ServerInNamespaces, AnswersThroughTheTunnelAndRefusesTheEthernetPath)
{
    if (const auto reason = test::namespacesUnavailable())
        GTEST_SKIP() << "network namespaces: " << reason->toStdString();
    test::NamespacePair namespaces;
    ASSERT_TRUE(namespaces.error().isEmpty()) << namespaces.error().toStdString();

    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(serveVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), namespaces.parentName(),
                                        QCoreApplication::applicationFilePath(),
                                        QStringLiteral("--gtest_filter=NamespaceServerProcess.Serve")});
    QByteArray serverOutput;
    const bool listening = test::spinUntil([&] {
        serverOutput += server.readAllStandardOutput();
        return serverOutput.contains(listeningLine) || server.state() == QProcess::NotRunning;
    }, 30s);
    const auto stopServer = qScopeGuard([&] {
        server.closeWriteChannel();
        if (!server.waitForFinished(10000))
            server.kill();
        server.waitForFinished(5000);
    });
    ASSERT_TRUE(listening && serverOutput.contains(listeningLine)) << serverOutput.toStdString();

    const quint16 port = MonitorAPIServerEnvironment::defaultPort;
    const auto get = [&](const char* address, const char* path) {
        return namespaces.requestFromChild(address, port, QByteArray("GET ") + path + " HTTP/1.1\r\nHost: parent\r\n\r\n");
    };
    const auto okBody = [&](const char* path) {
        const QByteArray answer = get(test::NamespacePair::parentTunAddress, path);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << path << ": " << answer.left(300).toStdString();
        return bodyOf(answer);
    };

    try {
        const auto status = decodeBody<MonitorAPIStatusResponse>(okBody("/api/v1/status"));
        EXPECT_EQ(status.service, QStringLiteral("Tarvel Monitor"));
        EXPECT_TRUE(status.snapshotAvailable);
        const auto snapshot = decodeBody<MonitorAPISnapshotResponse>(okBody("/api/v1/snapshot"));
        EXPECT_EQ(snapshot.host.name, QStringLiteral("Test Machine"));
        EXPECT_EQ(snapshot.aiApplications.size(), 2u);
        const auto events = decodeBody<MonitorAPIEventsResponse>(okBody("/api/v1/events?limit=5"));
        EXPECT_EQ(events.limit, 5);
        EXPECT_FALSE(events.events.empty());
        const auto history = decodeBody<MonitorAPIHistoryResponse>(okBody("/api/v1/history"));
        EXPECT_EQ(history.schemaVersion, 1);
        const auto apps = decodeBody<AdditionalAIApplicationsResponse>(okBody("/api/v1/applications"));
        ASSERT_EQ(apps.applications.size(), 1u);
        EXPECT_TRUE(apps.applications[0].isRunning);
    } catch (const DecodingError& error) {
        ADD_FAILURE() << "a body did not decode: " << error.what();
    }

    const QByteArray refused = get(test::NamespacePair::parentVethAddress, "/api/v1/status");
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 403 Forbidden\r\n")) << refused.toStdString();
    EXPECT_TRUE(refused.endsWith(R"({"error":"vpn_required"})")) << refused.toStdString();

    // The tunnel's own address reached over the Ethernet path: the kernel accepts it,
    // but the packets do not arrive through the tunnel.
    ASSERT_EQ(test::runIp({QStringLiteral("-n"), namespaces.childName(), QStringLiteral("route"),
                           QStringLiteral("replace"), QString::fromLatin1(test::NamespacePair::parentTunAddress),
                           QStringLiteral("via"), QString::fromLatin1(test::NamespacePair::parentVethAddress),
                           QStringLiteral("dev"), namespaces.childVethName()}),
              std::nullopt);
    const QByteArray sideways = get(test::NamespacePair::parentTunAddress, "/api/v1/status");
    EXPECT_TRUE(sideways.startsWith("HTTP/1.1 403 Forbidden\r\n")) << sideways.toStdString();
}
