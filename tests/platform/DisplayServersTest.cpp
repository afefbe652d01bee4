// Whether a named display takes a client, asked of real servers: an X server (Xvfb) that lets
// anyone in, one that wants a cookie the client lacks, and Unix sockets where a compositor
// listens or has gone.
#include "platform/linux/DisplayServers.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// An Xvfb on a display number of its own choosing (other X servers may run beside it).
class VirtualXServer {
public:
    explicit VirtualXServer(const QStringList& extra = {})
    {
        m_process.start(QStringLiteral("Xvfb"), QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")}
                                                    + extra);
        QByteArray said;
        test::spinUntil([&] {
            said += m_process.readAllStandardOutput();
            return said.contains('\n') || m_process.state() == QProcess::NotRunning;
        });
        if (said.contains('\n'))
            m_display = ':' + said.trimmed();
    }
    ~VirtualXServer() { stop(); }
    void stop()
    {
        m_process.terminate();
        m_process.waitForFinished(30'000);
    }
    const QByteArray& display() const { return m_display; }

private:
    QProcess m_process;
    QByteArray m_display;
};

class DisplayServersTest : public ::testing::Test {
protected:
    void SetUp() override { test::application(); }
    QTemporaryDir folder;
};

TEST_F(DisplayServersTest, AnXDisplayCountsOnlyWhileItsServerLetsThisUserIn)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    VirtualXServer open;
    ASSERT_FALSE(open.display().isEmpty());
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(open.display()));
    DisplayServers servers = DisplayServers::probe(environment);
    EXPECT_EQ(servers.x11, open.display());
    EXPECT_TRUE(servers.x11Reachable);
    EXPECT_FALSE(servers.waylandReachable);
    // While the probe holds its connection the server has a client and never resets, so the
    // clients after it (the toolkit) get in.
    for (int client = 0; client < 5; ++client)
        EXPECT_TRUE(x11DisplayReachable(open.display())) << "client " << client;
    servers.x11Connection.reset();
    open.stop();
    EXPECT_FALSE(x11DisplayReachable(open.display())) << "the server has ended";

    // A server that wants a cookie this user's authority file does not hold.
    const QString cookies = folder.filePath(QStringLiteral("server-cookies"));
    QProcess xauth;
    xauth.start(QStringLiteral("xauth"), {QStringLiteral("-f"), cookies, QStringLiteral("add"), QStringLiteral(":0"),
                                          QStringLiteral("."), QStringLiteral("00112233445566778899aabbccddeeff")});
    ASSERT_TRUE(xauth.waitForFinished(30'000) && xauth.exitCode() == 0) << xauth.readAllStandardError().toStdString();
    VirtualXServer guarded({QStringLiteral("-auth"), cookies});
    ASSERT_FALSE(guarded.display().isEmpty());
    const QByteArray before = qgetenv("XAUTHORITY");
    qputenv("XAUTHORITY", QFile::encodeName(cookies));
    const auto admitted = x11DisplayConnection(guarded.display());
    EXPECT_TRUE(admitted) << "with the cookie it lets the client in";
    qputenv("XAUTHORITY", QFile::encodeName(folder.filePath(QStringLiteral("no-cookies"))));
    EXPECT_FALSE(x11DisplayReachable(guarded.display()));
    if (before.isNull())
        qunsetenv("XAUTHORITY");
    else
        qputenv("XAUTHORITY", before);
}

// A Unix socket bound at the path; listening or not.
int boundSocket(const QByteArray& path, bool listening)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || (listening && ::listen(descriptor, 4) != 0)) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

TEST_F(DisplayServersTest, AWaylandDisplayCountsWhileACompositorListensOnItsSocket)
{
    const QByteArray runtime = QFile::encodeName(folder.path());
    const int compositor = boundSocket(runtime + "/wayland-1", true);
    ASSERT_GE(compositor, 0);
    struct Case {
        const char* what;
        QByteArray name;
        QByteArray runtimeFolder;
        bool reachable;
    } cases[] = {
        {"a name in the runtime folder", "wayland-1", runtime, true},
        {"a path", runtime + "/wayland-1", "", true},
        {"a name with no runtime folder", "wayland-1", "", false},
        {"a name nobody listens on", "wayland-2", runtime, false},
        {"no name", "", runtime, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(waylandDisplayReachable(c.name, c.runtimeFolder), c.reachable) << c.what;

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-1"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
    EXPECT_TRUE(DisplayServers::probe(environment).waylandReachable);

    // The compositor has gone and left its socket file behind.
    ::close(compositor);
    ASSERT_TRUE(QFile::exists(folder.filePath(QStringLiteral("wayland-1"))));
    EXPECT_FALSE(waylandDisplayReachable("wayland-1", runtime));
    EXPECT_FALSE(DisplayServers::probe(environment).waylandReachable);
    // A bound socket that never listened is as good as gone.
    const int unlistened = boundSocket(runtime + "/wayland-5", false);
    EXPECT_FALSE(waylandDisplayReachable("wayland-5", runtime));
    ::close(unlistened);

    // A connection the launcher made for this process alone: using it up on a probe would
    // leave the toolkit without one, so it is taken as reachable untouched.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    environment.insert(QStringLiteral("WAYLAND_SOCKET"), QString::number(pair[0]));
    EXPECT_TRUE(DisplayServers::probe(environment).waylandReachable);
    char nothing = 0;
    EXPECT_EQ(::recv(pair[1], &nothing, 1, MSG_DONTWAIT), -1) << "nothing was sent on it";
    ::close(pair[0]);
    ::close(pair[1]);
}

}  // namespace
}  // namespace tarvel
