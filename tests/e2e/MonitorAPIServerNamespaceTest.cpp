/*
 * Checks that the monitor's API server answers a peer that reaches it through a tunnel and refuses
 * loopback and Ethernet peers with a 403. The namespace tests make two network namespaces and
 * start this same program inside them with a test filter, so two of the tests here act as helper
 * processes. A helper skips itself unless its variable is set, reports through marked lines on
 * standard output and ends when its standard input closes. The server helper has to report that it
 * listens before anything connects, and the namespaces have to outlive the helpers.
 */
#include "app/core/applications/AdditionalAIApplicationMonitor.h"
#include "app/core/MonitorSettings.h"
#include "app/link/ChildMonitorRuntime.h"
#include "app/link/MonitorAPI.h"
#include "app/link/MonitorAPIServer.h"
#include "platform/linux/LinuxNetworkInterfaces.h"
#include "tests/e2e/NetworkNamespaces.h"
#include "tests/support/ParentFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <iostream>

using namespace tarvel;
using namespace std::chrono_literals;

namespace {

constexpr auto serveVariable = "TARVEL_E2E_SERVE";
// The markers let a reader pick these lines out of the test framework's own output on the same
// stream.
constexpr auto listeningLine = "tarvel-e2e-server-listening";
constexpr auto sessionsLine = "tarvel-e2e-sessions ";
constexpr auto childVariable = "TARVEL_E2E_CHILD";
// Five fields split by bars follow: host name, event count, application count, finished loads and
// error text. "Test Machine|3|1|2|" splits into five, the last one empty for no error.
constexpr auto childLine = "tarvel-e2e-child|";

// This test program run again inside a namespace as one of its helper tests; its output
// lines are collected as they come, and closing its input ends it.
class NamespaceProcess {
public:
    // Returns before the program has started; a failed start shows later as a process that is not
    // running. The XDG variables keep the helper's files in the scratch folder.
    NamespaceProcess(const QString& namespaceName, const char* testName, const QString& scratch, const char* variable)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(variable), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), scratch + QStringLiteral("/data"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_pending += m_process.readAllStandardOutput();
            qsizetype end;
            // A read may stop in the middle of a line: after ab, a newline and cd, the line ab is
            // stored and cd waits for more. Decoding whole lines also keeps a multi-byte character
            // from being split.
            while ((end = m_pending.indexOf('\n')) >= 0) {
                m_lines.append(QString::fromUtf8(m_pending.left(end)));
                m_pending.remove(0, end + 1);
            }
        });
        m_process.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), namespaceName,
                                               QCoreApplication::applicationFilePath(),
                                               QStringLiteral("--gtest_filter=") + QString::fromLatin1(testName)});
    }
    ~NamespaceProcess()
    {
        // The closed pipe reads as end of input in followCommands, which lets the helper shut down
        // in order. It is killed only if it has not ended after ten seconds.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    void send(const QString& line) { m_process.write((line + u'\n').toUtf8()); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // Waits for a line (from `from` on) that starts with the prefix and meets the test.
    std::optional<QString> waitLine(const QString& prefix, const std::function<bool(const QString&)>& test = {},
                                    std::chrono::milliseconds timeout = 30s, qsizetype from = 0)
    {
        std::optional<QString> found;
        // Each pass searches from the start index again, so a line that arrived before the call
        // counts too. The parameter does not hide the namespace in test::spinUntil, because a name
        // before :: is not looked up as a variable.
        test::spinUntil([&] {
            for (qsizetype i = from; i < m_lines.size(); ++i)
                if (m_lines[i].startsWith(prefix) && (!test || test(m_lines[i].mid(prefix.size())))) {
                    found = m_lines[i].mid(prefix.size());
                    return true;
                }
            // An ended helper would only cost the full timeout. The value found, not the result of
            // spinUntil, tells whether a line matched.
            return !running();
        }, timeout);
        return found;
    }
    // The last line that starts with the prefix, without it.
    std::optional<QString> lastLine(const QString& prefix) const
    {
        for (qsizetype i = m_lines.size() - 1; i >= 0; --i)
            if (m_lines[i].startsWith(prefix))
                return m_lines[i].mid(prefix.size());
        return std::nullopt;
    }
    qsizetype lineCount() const { return m_lines.size(); }
    QString output() const { return m_lines.join(u'\n'); }

private:
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
};

// Runs a command sent on standard input ("connect <address>", "disconnect <address>") or
// reports that the input has closed.
void followCommands(QSocketNotifier& input, QByteArray& pending, bool& closed,
                    const std::function<void(const QString&, const QString&)>& run)
{
    char buffer[512];
    // One read for each activation, since a second could block on an open but empty pipe. It may
    // bring part of a command or several at once, which the pending buffer evens out.
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    // End of input and a read error both count as closed. The notifier is switched off because a
    // pipe at its end stays readable and would activate it again and again.
    if (n <= 0) {
        closed = true;
        input.setEnabled(false);
        return;
    }
    pending.append(buffer, n);
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending.left(end));
        pending.remove(0, end + 1);
        // The first space divides the line: "connect somewhere" runs with connect and somewhere,
        // and a line without a space runs with an empty address.
        run(line.section(u' ', 0, 0), line.section(u' ', 1));
    }
}

// The parent of the namespace tests, checking interfaces for real.
class ParentFixture : public test::ParentFixture {
protected:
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
    // Port 0 lets the system pick a free port, read back below, so the test does not clash with a
    // server on the default port.
    MonitorAPIServer server(*monitor, *presence, environment(0));
    server.start();
    ASSERT_TRUE(server.isListening());

    QTcpSocket peer;
    QByteArray answer;
    bool closed = false;
    // Server and peer share this thread, so signals drive the exchange while spinUntil runs the
    // event loop; a blocking read here would keep the server from answering.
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
    MonitorAPIServer server(*monitor, *presence, environment(monitor_api::defaultPort));
    // Connected before the start so that no count is missed. std::endl flushes each line, which
    // could otherwise sit in a buffer while the starting test waits for it.
    QObject::connect(&server, &MonitorAPIServer::activeSessionCountChanged,
                     [](int count) { std::cout << sessionsLine << count << std::endl; });
    server.start();
    ASSERT_TRUE(server.isListening());
    // Printed after the listening check, so whoever reads this line can connect without trying
    // again.
    std::cout << listeningLine << std::endl;

    bool inputClosed = false;
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated,
                     [&] { followCommands(input, pending, inputClosed, [](const QString&, const QString&) {}); });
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
    // Also stops when the process ends, so a helper that fails early is reported at once and not
    // after 30 seconds; the assertion below tells the two outcomes apart.
    const bool listening = test::spinUntil([&] {
        serverOutput += server.readAllStandardOutput();
        return serverOutput.contains(listeningLine) || server.state() == QProcess::NotRunning;
    }, 30s);
    // Runs on a failed assertion too, and before the process object and the namespaces are
    // destroyed, since locals go in reverse order.
    const auto stopServer = qScopeGuard([&] {
        server.closeWriteChannel();
        if (!server.waitForFinished(10000))
            server.kill();
        server.waitForFinished(5000);
    });
    ASSERT_TRUE(listening && serverOutput.contains(listeningLine)) << serverOutput.toStdString();

    const quint16 port = monitor_api::defaultPort;
    const auto get = [&](const char* address, const char* path) {
        return namespaces.requestFromChild(address, port, QByteArray("GET ") + path + " HTTP/1.1\r\nHost: parent\r\n\r\n");
    };
    const auto okBody = [&](const char* path) {
        const QByteArray answer = get(test::NamespacePair::parentTunAddress, path);
        // EXPECT, since ASSERT returns without a value and does not compile in a lambda that
        // returns the body. After a failure the body is still decoded, and a decoding error is
        // caught below.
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

    // Same server, port and request as the first one above, but over the veth pair: the path alone
    // decides the refusal.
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
    // A check of the destination address alone would let this through, for the same address was
    // answered above; the path the packets take has to count. This comes last because the child's
    // route stays changed.
    const QByteArray sideways = get(test::NamespacePair::parentTunAddress, "/api/v1/status");
    EXPECT_TRUE(sideways.startsWith("HTTP/1.1 403 Forbidden\r\n")) << sideways.toStdString();
}

// The child half of the namespace test, started by it inside the child namespace: a child
// runtime that follows the commands on its input and prints its state at every change.
TEST(NamespaceChildProcess, Poll)
{
    if (qEnvironmentVariableIsEmpty(childVariable))
        GTEST_SKIP() << "runs only as the child process of ChildInNamespaces";
    test::application();
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("child.conf")));
    // Fixes the language of the error messages, because the starting test compares the text word
    // for word.
    MonitorSettings::setDisplayLanguageText(defaults, QStringLiteral("ja"));
    QNetworkAccessManager network;
    ChildMonitorRuntime runtime({&defaults, MonitorAPIClient::networkLoader(network), 500ms});
    int polls = 0;
    const auto report = [&] {
        const auto& snapshot = runtime.snapshot();
        // The error text comes last so that a bar within it does not shift the other fields.
        // Without a snapshot the name is empty, which the starting test relies on after a
        // disconnect.
        std::cout << childLine << (snapshot ? snapshot->host.name.toStdString() : std::string()) << '|'
                  << runtime.events().size() << '|' << runtime.additionalApplications().size() << '|' << polls << '|'
                  << runtime.errorMessageText().toStdString() << std::endl;
    };
    // A load counts when it ends: loading going true, false, true, false makes polls 2. Both kinds
    // of change print a line.
    QObject::connect(&runtime, &ChildMonitorRuntime::isLoadingChanged, [&](bool loading) {
        polls += loading ? 0 : 1;
        report();
    });
    QObject::connect(&runtime, &ChildMonitorRuntime::snapshotChanged, report);
    QObject::connect(&runtime, &ChildMonitorRuntime::errorMessageChanged, report);

    bool inputClosed = false;
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        followCommands(input, pending, inputClosed, [&](const QString& command, const QString& address) {
            if (command == u"connect")
                runtime.connectTo(address);
            else if (command == u"disconnect")
                runtime.disconnectFrom(address);
        });
    });
    test::spinUntil([&] { return inputClosed; }, 120s);
    // A release still on its way gets its turn.
    test::spin(200ms);
}

TEST_F(ServerInNamespaces, AChildRuntimePollsThroughTheTunnelAndIsRefusedOverEthernet)
{
    if (const auto reason = test::namespacesUnavailable())
        GTEST_SKIP() << "network namespaces: " << reason->toStdString();
    test::NamespacePair namespaces;
    ASSERT_TRUE(namespaces.error().isEmpty()) << namespaces.error().toStdString();

    // The server has to listen before the child starts to poll. At the end the child, made later,
    // is destroyed first, then the server, then the namespaces.
    NamespaceProcess server(namespaces.parentName(), "NamespaceServerProcess.Serve", folder.path(), serveVariable);
    ASSERT_TRUE(server.waitLine(QString::fromLatin1(listeningLine))) << server.output().toStdString();
    NamespaceProcess child(namespaces.childName(), "NamespaceChildProcess.Poll", folder.path(), childVariable);
    const QString state = QString::fromLatin1(childLine);
    const QString sessions = QString::fromLatin1(sessionsLine);

    // The tunnel's address as a user types it: no scheme, no port.
    const QString tunnel = QString::fromLatin1(test::NamespacePair::parentTunAddress);
    child.send(QStringLiteral("connect ") + tunnel);
    // Two finished loads are asked for, so a single first answer is not enough. The check for five
    // fields guards the indexes, as && stops before f[3] in a shorter line.
    const auto polled = child.waitLine(state, [](const QString& line) {
        const QStringList f = line.split(u'|');
        return f.size() == 5 && !f[0].isEmpty() && f[3].toInt() >= 2;
    });
    ASSERT_TRUE(polled) << child.output().toStdString();
    const QStringList fields = polled->split(u'|');
    EXPECT_EQ(fields[0], QStringLiteral("Test Machine"));
    EXPECT_GT(fields[1].toInt(), 0) << "events";
    EXPECT_EQ(fields[2].toInt(), 1) << "applications";
    EXPECT_TRUE(fields[4].isEmpty()) << fields[4].toStdString();
    // Two or more polls and still one session: repeated requests from one child must not add up.
    EXPECT_EQ(server.lastLine(sessions), QStringLiteral("1")) << server.output().toStdString();

    child.send(QStringLiteral("disconnect ") + tunnel);
    EXPECT_TRUE(server.waitLine(sessions, [](const QString& count) { return count == u"0"; }))
        << server.output().toStdString();
    // Leaves time for a late poll to show itself as a new session before the count is read again.
    test::spin(1000ms);
    EXPECT_EQ(server.lastLine(sessions), QStringLiteral("0")) << server.output().toStdString();
    EXPECT_EQ(child.lastLine(state)->section(u'|', 0, 0), QString());

    // The parent's Ethernet address: the packets do not come through the tunnel.
    const qsizetype before = child.lineCount();
    child.send(QStringLiteral("connect ") + QString::fromLatin1(test::NamespacePair::parentVethAddress));
    // Starting at the line count taken before the command leaves out the lines of the tunnel
    // connection. Section 4 onwards is the error text, so the first new line with an error ends
    // the wait.
    const auto refused = child.waitLine(state, [](const QString& line) { return !line.section(u'|', 4).isEmpty(); },
                                        30s, before);
    ASSERT_TRUE(refused) << child.output().toStdString();
    EXPECT_EQ(refused->section(u'|', 4), QStringLiteral("接続できません。VPN接続を確認してください。"));
    EXPECT_TRUE(refused->section(u'|', 0, 0).isEmpty());
    EXPECT_EQ(server.lastLine(sessions), QStringLiteral("0"));
}
