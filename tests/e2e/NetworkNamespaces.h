/*
 * Builds the networks for tests that need a tunnel beside an Ethernet path, using ip commands and
 * the tun driver. A caller asks namespacesUnavailable first, then makes a NamespacePair and checks
 * its error, since the constructor reports failure there and stops half way. Programs are then
 * started in a namespace by its name, or requestFromChild speaks for the child. The pair owns the
 * tun descriptors and lends them to its TunRelay, so teardown stops the relay before it closes
 * them.
 */
#pragma once

// Two network namespaces a test makes for itself and removes again: a parent and a child
// joined by a veth pair (an Ethernet-type path) and by a pair of tun devices whose packets
// a relay thread copies across (a VPN-type path). Nothing leaves these namespaces.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

namespace tarvel::test {

// Runs `ip` with the arguments; the error text when it fails.
inline std::optional<QString> runIp(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    // A program that cannot start, runs past ten seconds, crashes or exits with a code other than
    // 0 counts as failed; the error output in the text may then be empty.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("ip %1: %2").arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()));
    return std::nullopt;
}

// Why namespaces cannot be made here, or nothing when they can.
inline std::optional<QString> namespacesUnavailable()
{
    if (geteuid() != 0)
        return QStringLiteral("needs root to create network namespaces and tun devices");
    if (!QFile::exists(QStringLiteral("/dev/net/tun")))
        return QStringLiteral("/dev/net/tun is missing");
    if (const auto error = runIp({QStringLiteral("netns"), QStringLiteral("list")}))
        return QStringLiteral("`ip netns` is unavailable: ") + *error;
    return std::nullopt;
}

// Copies every packet read from one tun device to the other, both ways, until destroyed.
class TunRelay {
public:
    TunRelay(int first, int second)
        : m_first(first), m_second(second), m_stop(eventfd(0, EFD_CLOEXEC)), m_thread([this] { run(); })
    {
    }
    ~TunRelay()
    {
        // The relay thread sleeps in poll without a time limit; this write makes the stop
        // descriptor readable and wakes it. The descriptor is closed after the join, when the
        // thread no longer polls it.
        const quint64 one = 1;
        [[maybe_unused]] const auto written = write(m_stop, &one, sizeof one);
        m_thread.join();
        close(m_stop);
    }
    TunRelay(const TunRelay&) = delete;
    TunRelay& operator=(const TunRelay&) = delete;

private:
    void run()
    {
        // One read of a tun device gives one packet, and 65536 bytes hold the longest IPv4 packet,
        // 65535 bytes.
        std::array<char, 65536> packet{};
        for (;;) {
            pollfd fds[] = {{m_first, POLLIN, 0}, {m_second, POLLIN, 0}, {m_stop, POLLIN, 0}};
            if (poll(fds, 3, -1) < 0)
                continue;
            // Looked at before the packets, so steady traffic cannot put off the end.
            if (fds[2].revents)
                return;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                const ssize_t n = read(fds[i].fd, packet.data(), packet.size());
                // A packet that cannot be written is dropped, as on a real network, and TCP sends
                // it again.
                if (n > 0)
                    [[maybe_unused]] const auto written = write(i == 0 ? m_second : m_first, packet.data(), size_t(n));
            }
        }
    }

    int m_first;
    int m_second;
    int m_stop;
    // Declared last on purpose: members are initialised in this order, and the thread uses the
    // three descriptors as soon as it starts.
    std::thread m_thread;
};

class NamespacePair {
public:
    static constexpr const char* parentVethAddress = "10.231.1.1";
    static constexpr const char* childVethAddress = "10.231.1.2";
    static constexpr const char* parentTunAddress = "10.231.2.1";
    static constexpr const char* childTunAddress = "10.231.2.2";

    NamespacePair()
    {
        // Process 1234567 gives 34567 and the device name tvp34567: eight characters, within the
        // 15 that Linux allows for an interface.
        const QString id = QString::number(getpid() % 100000);
        m_parent = QStringLiteral("tarvel-parent-") + id;
        m_child = QStringLiteral("tarvel-child-") + id;
        const QString vethParent = QStringLiteral("tvp") + id;
        const QString& vethChild = m_vethChild = QStringLiteral("tvc") + id;
        const QString tunParent = QStringLiteral("ttp") + id, tunChild = QStringLiteral("ttc") + id;
        const auto in = [](const QString& ns, QStringList arguments) { return QStringList{"-n", ns} + arguments; };

        // Leftovers of an earlier run that was killed are removed first.
        runIp({"netns", "del", m_parent});
        // Calls runIp and not ip(), because deleting fails when nothing is left over, and that
        // must not set m_error.
        runIp({"netns", "del", m_child});
        if (!ip({"netns", "add", m_parent}) || !ip({"netns", "add", m_child}))
            return;
        // Made in the namespace of this process and moved further down. The descriptors are kept
        // in members at once, so the destructor closes them after an early return.
        m_tunParent = openTun(tunParent);
        m_tunChild = openTun(tunChild);
        if (m_tunParent < 0 || m_tunChild < 0)
            return;
        // The tun devices keep their descriptors when they move into the namespaces.
        const bool ok = ip({"link", "add", vethParent, "type", "veth", "peer", "name", vethChild})
            && ip({"link", "set", vethParent, "netns", m_parent}) && ip({"link", "set", vethChild, "netns", m_child})
            && ip({"link", "set", tunParent, "netns", m_parent}) && ip({"link", "set", tunChild, "netns", m_child})
            && ip(in(m_parent, {"addr", "add", QStringLiteral("%1/24").arg(parentVethAddress), "dev", vethParent}))
            && ip(in(m_child, {"addr", "add", QStringLiteral("%1/24").arg(childVethAddress), "dev", vethChild}))
            && ip(in(m_parent, {"addr", "add", parentTunAddress, "peer", childTunAddress, "dev", tunParent}))
            && ip(in(m_child, {"addr", "add", childTunAddress, "peer", parentTunAddress, "dev", tunChild}));
        if (!ok)
            return;
        // Devices in a new namespace start down, loopback included, and moving a device takes it
        // down as well, so each is raised here.
        for (const auto& [ns, devices] : {std::pair{m_parent, QStringList{"lo", vethParent, tunParent}},
                                          std::pair{m_child, QStringList{"lo", vethChild, tunChild}}})
            for (const QString& device : devices)
                if (!ip(in(ns, {"link", "set", device, "up"})))
                    return;
        m_relay = std::make_unique<TunRelay>(m_tunParent, m_tunChild);
    }

    ~NamespacePair()
    {
        // Closing first would leave the thread polling descriptor numbers that the process might
        // already have given to other files.
        m_relay.reset();
        for (int fd : {m_tunParent, m_tunChild})
            if (fd >= 0)
                close(fd);
        // Removing a namespace removes the devices in it.
        runIp({"netns", "del", m_child});
        runIp({"netns", "del", m_parent});
    }

    NamespacePair(const NamespacePair&) = delete;
    NamespacePair& operator=(const NamespacePair&) = delete;

    // Empty when everything was set up; else what failed.
    const QString& error() const { return m_error; }
    const QString& parentName() const { return m_parent; }
    const QString& childName() const { return m_child; }
    const QString& childVethName() const { return m_vethChild; }

    // One request from the child namespace: connects, sends, reads until the peer closes.
    QByteArray requestFromChild(const char* address, quint16 port, const QByteArray& request) const
    {
        QByteArray answer;
        const std::string path = "/var/run/netns/" + m_child.toStdString();
        // setns changes the calling thread alone, so a separate thread enters the child namespace
        // and the test thread stays where it is. The join makes the answer complete before it is
        // read, without a lock.
        std::thread client([&] {
            // The namespace of this thread alone.
            const int ns = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0 || setns(ns, CLONE_NEWNET) != 0)
                return;
            close(ns);
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // Five seconds for each blocking call, not for the whole request: when a server
            // neither sends nor closes, the loop ends and what came before is returned.
            const timeval timeout{5, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            sockaddr_in server{};
            server.sin_family = AF_INET;
            server.sin_port = htons(port);
            inet_pton(AF_INET, address, &server.sin_addr);
            // MSG_NOSIGNAL turns a broken connection into an error instead of a signal that would
            // end the test program. A failed connect or a short send gives an empty answer.
            if (connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0
                && send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
                std::array<char, 16384> buffer{};
                ssize_t n = 0;
                while ((n = recv(fd, buffer.data(), buffer.size(), 0)) > 0)
                    answer.append(buffer.data(), n);
            }
            close(fd);
        });
        client.join();
        return answer;
    }

private:
    bool ip(const QStringList& arguments)
    {
        if (const auto error = runIp(arguments)) {
            m_error = *error;
            return false;
        }
        return true;
    }

    int openTun(const QString& name)
    {
        const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            m_error = QStringLiteral("cannot open /dev/net/tun: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            return -1;
        }
        ifreq request{};
        // IFF_NO_PI leaves out the four-byte header before each packet, so the descriptors carry
        // plain IP packets.
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        std::strncpy(request.ifr_name, name.toLatin1().constData(), IFNAMSIZ - 1);
        if (ioctl(fd, TUNSETIFF, &request) != 0) {
            m_error = QStringLiteral("TUNSETIFF %1: %2").arg(name, QString::fromLocal8Bit(strerror(errno)));
            close(fd);
            return -1;
        }
        return fd;
    }

    QString m_parent;
    QString m_child;
    QString m_vethChild;
    QString m_error;
    // Minus one marks a device that was not opened, which the destructor skips.
    int m_tunParent = -1;
    int m_tunChild = -1;
    std::unique_ptr<TunRelay> m_relay;
};

}  // namespace tarvel::test
