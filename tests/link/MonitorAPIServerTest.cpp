/*
 * Starts MonitorAPIServer on a loopback port and talks to it through real sockets, covering
 * admission, timeouts, stop and restart, and the delivery of large answers. The server needs the
 * test's event loop to run, so waits go through spinUntil or settle, and raw sockets must not
 * block while an answer is due. The fixture supplies the clock, settings, parent state and a fixed
 * answer about the tunnel. Two counts are kept apart throughout: open connections, of which three
 * fit, and session leases, which outlive the connection that created them.
 */
#include "app/link/MonitorAPIServer.h"
#include "app/core/MonitorSettings.h"
#include "app/core/texts/TarvelLocalization.h"

#include "tests/link/MonitorAPITestData.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FileFaults.h"
#include "tests/support/ManualTimers.h"
#include "tests/support/ParentFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QDeadlineTimer>
#include <QDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

using namespace tarvel;
using namespace std::chrono_literals;

namespace {

using test::FixedTunnelAnswer;

// A peer on loopback that collects whatever the server sends until it closes.
class Peer {
public:
    explicit Peer(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        QObject::connect(&m_socket, &QTcpSocket::connected, [this] { m_connected = true; });
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received += m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] { m_closed = true; });
        // A refused connection was never connected, so it emits no disconnected signal; without
        // this handler the wait would run until its timeout. The state test leaves out errors
        // after which the socket is still in use.
        QObject::connect(&m_socket, &QTcpSocket::errorOccurred, [this] {
            if (m_socket.state() == QAbstractSocket::UnconnectedState)
                m_closed = true;
        });
    }
    // True once connected, even when the server has answered and closed since.
    bool waitConnected()
    {
        // Either flag ends the wait, so a refusal returns false promptly, and the last operand
        // tells the two outcomes apart.
        return test::spinUntil([this] { return m_connected || m_closed; }) && m_connected;
    }
    // The flush hands the bytes to the kernel at once, as far as it takes them, instead of leaving
    // them for the next turn of the event loop.
    void send(const QByteArray& bytes) { m_socket.write(bytes); m_socket.flush(); }
    bool waitClosed(std::chrono::milliseconds timeout = 5000ms)
    {
        return test::spinUntil([this] { return m_closed; }, timeout);
    }
    const QByteArray& received() const { return m_received; }
    bool closed() const { return m_closed; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
    bool m_connected = false;
    bool m_closed = false;
};

class ListeningServer : public ::testing::Test {
protected:
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("settings.conf"))};
    test::FakeClock clock;
    test::ParentState parent;
    // Declared last so that it is destroyed first, while the clock, settings and parent state it
    // was given still exist.
    std::unique_ptr<MonitorAPIServer> server;

    MonitorAPIServerEnvironment environment(bool tunnel)
    {
        MonitorAPIServerEnvironment env;
        env.clock = &clock;
        env.defaults = &defaults;
        // Port 0 lets the system pick a free port, so tests can run side by side. Peers must ask
        // listeningPort() for the real one.
        env.port = 0;
        // Decides whether peers count as coming through a VPN. Loopback peers are served with true
        // and refused with 403 with false.
        env.interfaces = std::make_shared<FixedTunnelAnswer>(tunnel);
        return env;
    }

    // Sets the request timeout explicitly even when the caller gives none, so a test of the
    // server's own default has to use the overload that takes an environment.
    void startServer(bool tunnel, std::chrono::milliseconds requestTimeout = 10s)
    {
        startServer([&] {
            auto env = environment(tunnel);
            env.requestTimeout = requestTimeout;
            return env;
        }());
    }

    void startServer(const MonitorAPIServerEnvironment& env)
    {
        test::application();
        server = std::make_unique<MonitorAPIServer>(parent.sources(), env);
        server->start();
        ASSERT_TRUE(server->isListening());
    }

    bool waitOpenConnections(int count, std::chrono::milliseconds timeout = 5000ms)
    {
        return test::spinUntil([&] { return server->openConnectionCount() == count; }, timeout);
    }

    // A server whose history body is 8 MB, more than any socket buffer holds.
    void startServerWithLargeHistory(const MonitorAPIServerEnvironment& env)
    {
        test::application();
        MonitorAPISources sources = parent.sources();
        // The text is moved into the callback and lives as long as it does. 8 << 20 is 8,388,608
        // bytes, and the body is built anew at each call.
        sources.history = [large = std::string(8 << 20, 'x')] { return Json{{"schemaVersion", 1}, {"padding", large}}; };
        server = std::make_unique<MonitorAPIServer>(sources, env);
        server->start();
    }

    // A plain blocking socket connected to the server, with a small receive buffer so
    // that an answer it does not read soon fills it.
    int connectRawPeer(int receiveBuffer)
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        // Set before connecting, because TCP agrees on its window scale during the handshake, from
        // the buffer size at that time.
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server->listeningPort());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // One whole request over a fresh connection.
    QByteArray request(const QByteArray& bytes)
    {
        // An empty result also stands for a failed connection, which is how a test shows that
        // nothing listens after stop().
        Peer peer(server->listeningPort());
        if (!peer.waitConnected())
            return {};
        peer.send(bytes);
        peer.waitClosed();
        return peer.received();
    }
};

const QByteArray statusRequest = "GET /api/v1/status HTTP/1.1\r\nHost: parent\r\n\r\n";

// Reads a raw peer's socket without blocking, letting the server run between reads,
// until the server closes it.
QByteArray readUntilClosed(int fd)
{
    QByteArray answer;
    char buffer[65536];
    // Bounds the loop in case the server never closes; whatever has arrived by then is returned.
    QDeadlineTimer deadline(30s);
    while (!deadline.hasExpired()) {
        test::settle();
        // A blocking read would halt the thread whose event loop the server needs to produce the
        // answer.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        // Zero means the server closed in order. EAGAIN just means nothing has arrived yet, so the
        // loop goes on, while another error such as a reset ends it with a partial answer.
        if (n > 0)
            answer.append(buffer, n);
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            break;
    }
    return answer;
}

// A 200 answer whose body is as long as its Content-Length says.
void expectWholeAnswer(const QByteArray& answer)
{
    const qsizetype head = answer.indexOf("\r\n\r\n") + 4;
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.left(200).toStdString();
    // The expected header is built from the bytes received after the blank line, so an answer cut
    // off on the way no longer matches the length it announced.
    EXPECT_TRUE(answer.contains("\r\nContent-Length: " + QByteArray::number(answer.size() - head) + "\r\n"))
        << "received " << answer.size() << " bytes";
}

}  // namespace

TEST_F(ListeningServer, AnswersARequestAndClosesTheConnection)
{
    startServer(true);
    const QByteArray answer = request(statusRequest);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.toStdString();
    EXPECT_TRUE(answer.contains(R"("service":"Tarvel Monitor")")) << answer.toStdString();
    // The lease stays after the connection has closed, while the place among the open connections
    // is given back.
    EXPECT_EQ(server->activeSessionCount(), 1);
    EXPECT_TRUE(waitOpenConnections(0));
}

TEST_F(ListeningServer, RefusesPeersOutsideAVPNWithoutReadingOrLeasing)
{
    startServer(false);
    const QByteArray answer = request(statusRequest);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 403 Forbidden\r\n")) << answer.toStdString();
    EXPECT_TRUE(answer.endsWith(R"({"error":"vpn_required"})")) << answer.toStdString();
    // The refusal comes before any session is considered, so an outside peer cannot use up a
    // lease.
    EXPECT_EQ(server->activeSessionCount(), 0);
}

TEST_F(ListeningServer, AFourthOpenConnectionGets503AndTheLeasesStayAsTheyWere)
{
    startServer(true);
    ASSERT_TRUE(request(statusRequest).startsWith("HTTP/1.1 200 OK\r\n"));
    ASSERT_EQ(server->activeSessionCount(), 1);
    const auto leasesBefore = server->sessionLeases().leases();

    std::vector<std::unique_ptr<Peer>> open;
    for (int i = 0; i < 3; ++i) {
        open.push_back(std::make_unique<Peer>(server->listeningPort()));
        ASSERT_TRUE(open.back()->waitConnected());
    }
    // waitConnected() proves no more than that the kernel finished the handshake. The server must
    // have accepted the three before a further peer can count as the fourth.
    ASSERT_TRUE(waitOpenConnections(3));

    Peer fourth(server->listeningPort());
    ASSERT_TRUE(fourth.waitConnected());
    fourth.send(statusRequest);
    ASSERT_TRUE(fourth.waitClosed());
    EXPECT_TRUE(fourth.received().startsWith("HTTP/1.1 503 Service Unavailable\r\n")) << fourth.received().toStdString();
    EXPECT_TRUE(fourth.received().endsWith(R"({"error":"too_many_connections"})"));
    EXPECT_EQ(server->openConnectionCount(), 3);
    EXPECT_EQ(server->sessionLeases().leases().size(), leasesBefore.size());
    EXPECT_EQ(server->sessionLeases().leases().begin()->second.lastActivity,
              leasesBefore.begin()->second.lastActivity);

    // The three held places still answer, and a place comes free when one has answered.
    open[0]->send(statusRequest);
    ASSERT_TRUE(open[0]->waitClosed());
    EXPECT_TRUE(open[0]->received().startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(waitOpenConnections(2));
    EXPECT_TRUE(request(statusRequest).startsWith("HTTP/1.1 200 OK\r\n"));
}

TEST_F(ListeningServer, ClosesASilentConnectionAfterTheRequestTimeoutAndFreesItsPlace)
{
    startServer(true, 300ms);
    std::vector<std::unique_ptr<Peer>> silent;
    for (int i = 0; i < 3; ++i) {
        silent.push_back(std::make_unique<Peer>(server->listeningPort()));
        ASSERT_TRUE(silent.back()->waitConnected());
    }
    ASSERT_TRUE(waitOpenConnections(3));
    for (auto& peer : silent) {
        EXPECT_TRUE(peer->waitClosed());
        EXPECT_TRUE(peer->received().isEmpty()) << "no answer is owed to a silent peer";
    }
    EXPECT_TRUE(waitOpenConnections(0));
    // The three silent peers had filled the places, so this request succeeds because the timeout
    // gave them back.
    EXPECT_TRUE(request(statusRequest).startsWith("HTTP/1.1 200 OK\r\n"));
}

TEST_F(ListeningServer, WithDefaultSettingsASilentConnectionIsClosedAtTenSeconds)
{
    test::ManualTimers timers;
    auto env = environment(true);  // the shipped request timeout
    // Manual timers replace the real ones, so ten seconds can pass in an instant. The request
    // timeout itself is left as the environment sets it.
    env.connectionTimers = timers.factory();
    startServer(env);
    Peer peer(server->listeningPort());
    ASSERT_TRUE(peer.waitConnected());
    // The timer has to be running before time is advanced, otherwise the connection would miss
    // part of the ten seconds.
    ASSERT_TRUE(test::spinUntil([&] { return timers.running() == 1; }));

    timers.advance(9999ms);
    // Gives an early close the chance to reach the peer; without it the check below could pass too
    // soon.
    test::settle();
    EXPECT_FALSE(peer.closed()) << "closed before 10 s";
    EXPECT_EQ(server->openConnectionCount(), 1);

    // 9999 ms and 1 ms make exactly 10,000, so the close is pinned to the millisecond.
    timers.advance(1ms);
    EXPECT_TRUE(peer.waitClosed()) << "still open at 10 s";
    EXPECT_TRUE(peer.received().isEmpty());
    EXPECT_EQ(server->openConnectionCount(), 0);
}

TEST_F(ListeningServer, AnswersARequestCutShortFromItsFirstReceiveAlone)
{
    startServer(true);
    Peer peer(server->listeningPort());
    ASSERT_TRUE(peer.waitConnected());
    // There is no line end and no blank line, yet the server does not wait for more: it takes
    // "/api/v1/sta" as the path and answers 404.
    peer.send("GET /api/v1/sta");
    ASSERT_TRUE(peer.waitClosed());
    EXPECT_TRUE(peer.received().startsWith("HTTP/1.1 404 Not Found\r\n")) << peer.received().toStdString();
}

// The one receive takes at most 32,768 bytes: a byte that is no UTF-8 just past them is never
// read, so the request is answered; one byte earlier it makes the request invalid. The whole
// request is in the server's socket before the server first reads it.
TEST_F(ListeningServer, ReadsTheFirst32768BytesOfARequestAndNothingPastThem)
{
    startServer(true);
    const QByteArray line = "GET /api/v1/status HTTP/1.1\r\nX-Padding: ";
    const struct {
        qsizetype badByteAt;
        const char* answer;
    } cases[] = {{32768, "HTTP/1.1 200 OK\r\n"}, {32767, "HTTP/1.1 400 Bad Request\r\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.badByteAt);
        // The first line and header name take 40 bytes, so 32,728 letters put the bad byte at
        // offset 32768, counted from zero, the first one past the limit. One letter fewer puts it
        // at 32767, the last byte read. The 7000 letters behind it keep the request longer than
        // one receive in both cases.
        const QByteArray padded =
            line + QByteArray(c.badByteAt - line.size(), 'a') + '\xff' + QByteArray(7000, 'a') + "\r\n\r\n";
        const int fd = connectRawPeer(1 << 20);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, padded.constData(), size_t(padded.size()), MSG_NOSIGNAL), padded.size());
        const QByteArray answer = readUntilClosed(fd);
        ::close(fd);
        EXPECT_TRUE(answer.startsWith(c.answer)) << answer.left(200).toStdString();
    }
}

TEST_F(ListeningServer, StopForgetsTheSessionsAndStartListensAgain)
{
    startServer(true);
    ASSERT_TRUE(request(statusRequest).startsWith("HTTP/1.1 200 OK\r\n"));
    ASSERT_EQ(server->activeSessionCount(), 1);
    const quint16 port = server->listeningPort();

    Peer waiting(port);  // holds a place without a request when the server stops
    ASSERT_TRUE(waiting.waitConnected());
    ASSERT_TRUE(waitOpenConnections(1));

    server->stop();
    EXPECT_EQ(server->activeSessionCount(), 0);
    EXPECT_FALSE(server->isListening());
    EXPECT_EQ(server->openConnectionCount(), 0);
    EXPECT_TRUE(waiting.waitClosed());
    EXPECT_TRUE(request(statusRequest).isEmpty()) << "nothing listens after stop";

    server->start();
    server->start();  // harmless
    ASSERT_TRUE(server->isListening());
    // request() asks for the port again, so it does not matter if the restart lands on another
    // one.
    EXPECT_TRUE(request(statusRequest).startsWith("HTTP/1.1 200 OK\r\n"));
    // This is a new lease, since the count was 0 after the stop.
    EXPECT_EQ(server->activeSessionCount(), 1);
}

TEST_F(ListeningServer, PrunesIdleLeasesOnItsCleanupTimer)
{
    // Two kinds of time are at work: the fake clock decides how long a lease has been idle, and
    // these timers decide when the server looks.
    test::ManualTimers timers;
    auto env = environment(true);
    env.sessionCleanupInterval = 50ms;
    env.sessionCleanupTimers = timers.factory();
    startServer(env);
    ASSERT_TRUE(request(statusRequest).startsWith("HTTP/1.1 200 OK\r\n"));
    ASSERT_EQ(server->activeSessionCount(), 1);
    clock.advance(89);
    // The 50 ms timer comes due four times here, but a lease idle for 89 seconds is kept.
    timers.advance(200ms);
    EXPECT_EQ(server->activeSessionCount(), 1);
    clock.advance(1);
    // The lease is now idle for 90 seconds, but the next tick is 1 ms away. It still counts, so
    // reading the count does not prune by itself.
    timers.advance(49ms);
    EXPECT_EQ(server->activeSessionCount(), 1) << "pruned before the cleanup timer fired";
    timers.advance(1ms);
    EXPECT_EQ(server->activeSessionCount(), 0);
}

TEST_F(ListeningServer, LeavesTheListenerAbsentWhenThePortIsTaken)
{
    startServer(true);
    MonitorAPIServerEnvironment env;
    env.clock = &clock;
    env.defaults = &defaults;
    // Takes the very port the first server is listening on, so the second one's start must fail.
    env.port = server->listeningPort();
    MonitorAPIServer second(parent.sources(), env);
    int failureChanges = 0;
    QObject::connect(&second, &MonitorAPIServer::listenerFailureChanged, [&] { ++failureChanges; });
    {
        // Scoped to the failing start, so the single line expected is the one that start logged.
        test::LoggedWarnings errors("com.vesk.Tarvel-Monitor.MonitorAPI", QtCriticalMsg);
        second.start();
        ASSERT_EQ(errors.lines().size(), 1);
        EXPECT_TRUE(errors.lines().front().startsWith(QStringLiteral("親機APIの作成に失敗しました: ")))
            << errors.lines().front().toStdString();
    }
    EXPECT_FALSE(second.isListening());
    // Published for the views until a start succeeds.
    EXPECT_EQ(second.listenerFailure(), QStringLiteral("親機APIの作成に失敗しました"));
    EXPECT_EQ(failureChanges, 1);
    // Shown with what a person can act on: another program holds the port.
    const QString port = QString::number(env.port);
    // Built once and used for both languages below, so it has to follow the setting at each use
    // instead of keeping the language it began with.
    const TarvelLocalization text(defaults);
    MonitorSettings::setDisplayLanguageText(defaults, QStringLiteral("ja"));
    EXPECT_EQ(second.shownListenerFailure(text),
              QStringLiteral("親機APIの作成に失敗しました（ポート%1は別のプログラムが使用中です）").arg(port));
    MonitorSettings::setDisplayLanguageText(defaults, QStringLiteral("en"));
    EXPECT_EQ(second.shownListenerFailure(text),
              QStringLiteral("Could not create the parent API (port %1 is in use by another program)").arg(port));
    // Frees the port, after which the second server can start without being built again.
    server->stop();
    second.start();  // a later start builds a new listener
    EXPECT_TRUE(second.isListening());
    EXPECT_EQ(second.listenerFailure(), QString());
    EXPECT_EQ(second.shownListenerFailure(text), QString());
    // One change when the failure appeared and one when the successful start cleared it.
    EXPECT_EQ(failureChanges, 2);
}

TEST_F(ListeningServer, DeliversALargeAnswerWholeToASlowReaderThatSentMoreThanOneReceiveHolds)
{
    // Request bytes left unread must not turn the close into a reset that cuts off an
    // answer still queued for a peer that reads slowly.
    startServerWithLargeHistory(environment(true));
    // A small receive buffer makes the answer back up on the server's side, so much of it is still
    // waiting there when the server is done writing.
    const int fd = connectRawPeer(16384);
    ASSERT_GE(fd, 0);
    // At about 200,000 bytes this is far more than the 32,768 the server reads, so the rest stays
    // unread in its socket. Closing a TCP socket with unread data can send a reset, which discards
    // what the peer has not yet taken.
    const QByteArray padded = "GET /api/v1/history HTTP/1.1\r\nX-Padding: " + QByteArray(200000, 'a') + "\r\n\r\n";
    // Sending and receiving share a thread with the server's event loop, so neither may block.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    QByteArray answer;
    qsizetype sent = 0;
    bool ended = false;
    char buffer[4096];
    QDeadlineTimer deadline(30s);
    while (!ended && !deadline.hasExpired()) {
        if (sent < padded.size()) {
            const ssize_t n = ::send(fd, padded.constData() + sent, size_t(padded.size() - sent), MSG_NOSIGNAL);
            // A send that would block returns -1 and counts as no progress; the same bytes are
            // offered again on the next turn.
            sent += n > 0 ? n : 0;
        }
        test::settle();
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);  // a slow reader: one small read per turn
        if (n > 0)
            answer.append(buffer, n);
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            ended = true;
    }
    ::close(fd);
    expectWholeAnswer(answer);
}

TEST_F(ListeningServer, ClosesAConnectionWhosePeerStopsTakingItsAnswerAndFreesItsPlace)
{
    // A peer that asks for a large body and never reads would otherwise hold its place
    // among the three open connections for good.
    auto env = environment(true);
    // The limit applies while an answer is being written as well as while a request is awaited; it
    // is shortened here to keep the test quick.
    env.requestTimeout = 300ms;
    startServerWithLargeHistory(env);
    const int fd = connectRawPeer(4096);
    ASSERT_GE(fd, 0);
    const QByteArray history = "GET /api/v1/history HTTP/1.1\r\n\r\n";
    ASSERT_EQ(::send(fd, history.constData(), size_t(history.size()), MSG_NOSIGNAL), history.size());
    // Without first seeing the connection counted, the wait for 0 below could succeed before the
    // server had accepted it.
    ASSERT_TRUE(waitOpenConnections(1));
    // Encoding the 8 MB body under the sanitizers takes seconds on a busy machine.
    EXPECT_TRUE(waitOpenConnections(0, 60s)) << "the stalled answer still holds its place";
    ::close(fd);
    EXPECT_TRUE(request(statusRequest).startsWith("HTTP/1.1 200 OK\r\n"));
}

TEST_F(ListeningServer, KeepsListeningWhenItRunsOutOfDescriptorsForAWhile)
{
    // A flood of connections can use up the process's descriptors; that must not end
    // the API for good.
    startServer(true);
    // Opened while descriptors are still to be had, since none can be created once the fillers
    // hold the rest. Being non-blocking, its connect cannot stall the test.
    const int peer = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(peer, 0);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    int highest = 0;
    // A descriptor limit bounds the number a new descriptor may have, not how many are open, so
    // the highest one in use is the base for the lowered limit.
    for (const QString& entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
        highest = std::max(highest, entry.toInt());
    rlimit lowered = saved;
    lowered.rlim_cur = rlim_t(highest + 8);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> fillers;
    // dup takes the lowest free number, so the loop fills the gaps below the highest descriptor as
    // well as the few above it, and stops when none is left.
    for (int fd; (fd = dup(peer)) >= 0;)
        fillers.push_back(fd);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server->listeningPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Starts capturing before the connection is made, so the server's message about it cannot be
    // missed.
    test::LoggedWarnings waiting("com.vesk.Tarvel-Monitor.MonitorAPI", QtCriticalMsg);
    ::connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address);  // completes in the kernel's queue
    // The server fails to take it, with no descriptor left, and says it waits.
    ASSERT_TRUE(test::spinUntil([&] { return !waiting.lines().isEmpty(); }));

    // Must come before the server is expected to answer: accepting the queued connection needs a
    // free descriptor.
    for (int fd : fillers)
        ::close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(server->isListening());

    ASSERT_EQ(::send(peer, statusRequest.constData(), size_t(statusRequest.size()), MSG_NOSIGNAL), statusRequest.size());
    // The answer arrives on the connection that was queued during the shortage, so it was kept and
    // not dropped.
    const QByteArray answer = readUntilClosed(peer);
    ::close(peer);
    expectWholeAnswer(answer);
}

TEST_F(ListeningServer, AnswersAPeerThatHalfClosesWithoutARequestAsAnInvalidRequest)
{
    startServer(true);
    const int fd = connectRawPeer(16384);
    ASSERT_GE(fd, 0);
    ::shutdown(fd, SHUT_WR);
    // The end of the stream is taken as an empty request and gets an answer, unlike a peer that
    // stays silent with its side open, which is closed without one.
    const QByteArray answer = readUntilClosed(fd);
    ::close(fd);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 400 Bad Request\r\n")) << answer.toStdString();
    EXPECT_TRUE(answer.endsWith(R"({"error":"invalid_request"})")) << answer.toStdString();
    EXPECT_EQ(server->activeSessionCount(), 0);
    EXPECT_TRUE(waitOpenConnections(0));
}

TEST_F(ListeningServer, DeliversALargeAnswerWholeToAPeerThatClosedItsSendingSide)
{
    // A peer may shut its sending side once the request is out; that end of its stream
    // must not cut off an answer larger than the socket buffers.
    startServerWithLargeHistory(environment(true));
    // With a 16 KB receive buffer against an 8 MB body, the server meets the end of the peer's
    // stream while much of the answer is still queued.
    const int fd = connectRawPeer(16384);
    ASSERT_GE(fd, 0);
    const QByteArray history = "GET /api/v1/history HTTP/1.1\r\n\r\n";
    ASSERT_EQ(::send(fd, history.constData(), size_t(history.size()), MSG_NOSIGNAL), history.size());
    ::shutdown(fd, SHUT_WR);
    const QByteArray answer = readUntilClosed(fd);
    ::close(fd);
    expectWholeAnswer(answer);
    EXPECT_TRUE(waitOpenConnections(0));
}
