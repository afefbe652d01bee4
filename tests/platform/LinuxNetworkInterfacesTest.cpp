/*
 * Checks which network interfaces count as tunnels and how an accepted socket is judged by the
 * interface it came in on. Classification runs against fixture trees, while the socket checks use
 * a real TCP connection over loopback that a small helper class opens and closes. The last test
 * joins the two: with a fixture that types lo as a tunnel, a live connection from this machine
 * must still be refused.
 */
#include "platform/linux/LinuxNetworkInterfaces.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tarvel;

namespace {

// An accepted loopback connection: the server-side descriptor the admission check sees.
class LoopbackConnection {
public:
    LoopbackConnection()
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The zeroed port makes the kernel pick a free one, and getsockname writes it back into
        // address so that the connect below finds this listener. On failure m_accepted stays -1,
        // which the tests assert against before going on.
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_listener, 1) != 0
            || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_client = socket(AF_INET, SOCK_STREAM, 0);
        // The kernel finishes the handshake from the listen backlog, so a single thread can
        // connect first and accept afterwards.
        if (connect(m_client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return;
        m_accepted = accept(m_listener, nullptr, nullptr);
    }
    ~LoopbackConnection()
    {
        for (int fd : {m_accepted, m_client, m_listener})
            if (fd >= 0)
                close(fd);
    }
    int accepted() const { return m_accepted; }

private:
    int m_listener = -1;
    int m_client = -1;
    int m_accepted = -1;
};

}  // namespace

TEST(LinuxNetworkInterfaces, CountsOnlyTunnelLinkTypesAsVPN)
{
    const LinuxNetworkInterfaces interfaces(test::fixture(QStringLiteral("net-mixed")));
    const struct {
        const char* name;
        bool tunnel;
    } cases[] = {
        {"tun0", true},     {"wg0", true},       {"ppp0", true},     {"ipip0", true},    {"ip6tnl0", true},
        {"sit0", true},     {"gre0", true},      {"ip6gre0", true},  {"lo", false},      {"eth0", false},
        {"wlan0", false},   {"docker0", false},  {"bond0", false},   {"can0", false},    {"garbage", false},
        {"empty", false},   {"notype", false},   {"missing", false}, {"", false},        {"..", false},
        {"tun0/secret", false},   {"wwan0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(interfaces.isTunnelInterface(QString::fromUtf8(c.name)), c.tunnel) << c.name;
}

TEST(LinuxNetworkInterfaces, ReadsTheIngressInterfaceOfAnAcceptedSocket)
{
    LoopbackConnection connection;
    ASSERT_GE(connection.accepted(), 0);
    EXPECT_EQ(LinuxNetworkInterfaces::ingressInterface(connection.accepted()), QStringLiteral("lo"));
    EXPECT_TRUE(LinuxNetworkInterfaces::isLocalPeer(connection.accepted()));
    EXPECT_FALSE(LinuxNetworkInterfaces().arrivesThroughTunnel(connection.accepted()));
    // With no valid descriptor there is no interface name, and the answer must then be a refusal.
    EXPECT_EQ(LinuxNetworkInterfaces::ingressInterface(-1), std::nullopt);
    EXPECT_FALSE(LinuxNetworkInterfaces().arrivesThroughTunnel(-1));
}

TEST(LinuxNetworkInterfaces, NeverAdmitsAPeerOnThisMachineEvenOverATunnelTypedInterface)
{
    // Here "lo" claims to be a tunnel; the peer is still this machine.
    const LinuxNetworkInterfaces interfaces(test::fixture(QStringLiteral("net-loopback-tunnel")));
    // Guards the premise: if lo were not a tunnel here, the refusal below would prove nothing.
    ASSERT_TRUE(interfaces.isTunnelInterface(QStringLiteral("lo")));
    LoopbackConnection connection;
    ASSERT_GE(connection.accepted(), 0);
    EXPECT_FALSE(interfaces.arrivesThroughTunnel(connection.accepted()));
}
