#include "platform/linux/LinuxNetworkInterfaces.h"

#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstring>

namespace tarvel {

namespace {

std::optional<sockaddr_in> socketAddress(int fd, bool peer)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                        : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (rc != 0 || address.sin_family != AF_INET)
        return std::nullopt;
    return address;
}

// The ingress index latched at acceptance, read back through IP_PKTOPTIONS. The kernel
// reports it only while IP_PKTINFO is set, so the option is switched on first.
std::optional<unsigned> latchedIngressIndex(int fd)
{
    const int on = 1;
    if (setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0)
        return std::nullopt;
    alignas(cmsghdr) std::array<char, 256> buffer{};
    socklen_t length = buffer.size();
    if (getsockopt(fd, IPPROTO_IP, IP_PKTOPTIONS, buffer.data(), &length) != 0 || length == 0)
        return std::nullopt;
    msghdr message{};
    message.msg_control = buffer.data();
    message.msg_controllen = length;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO || c->cmsg_len < CMSG_LEN(sizeof(in_pktinfo)))
            continue;
        in_pktinfo info{};
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        if (info.ipi_ifindex > 0)
            return unsigned(info.ipi_ifindex);
    }
    return std::nullopt;
}

// Calls visit(name, address) for every IPv4 address of this machine's interfaces.
template <typename Visit>
void forEachIPv4Address(Visit visit)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET && entry->ifa_name)
            visit(entry->ifa_name, reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    }
    freeifaddrs(list);
}

}  // namespace

LinuxNetworkInterfaces::LinuxNetworkInterfaces(QString root) : m_root(std::move(root)) {}

bool LinuxNetworkInterfaces::arrivesThroughTunnel(qintptr socketDescriptor) const
{
    const int fd = int(socketDescriptor);
    if (isLocalPeer(fd))
        return false;
    const std::optional<QString> name = ingressInterface(fd);
    return name && isTunnelInterface(*name);
}

bool LinuxNetworkInterfaces::isTunnelLinkType(int type)
{
    switch (type) {
    case noLinkHeaderType:  // ARPHRD_NONE: tun, WireGuard
    case 512:    // ARPHRD_PPP
    case 768:    // ARPHRD_TUNNEL
    case 769:    // ARPHRD_TUNNEL6
    case 776:    // ARPHRD_SIT
    case 778:    // ARPHRD_IPGRE
    case 823:    // ARPHRD_IP6GRE
        return true;
    default:
        return false;
    }
}

bool LinuxNetworkInterfaces::isTunnelInterface(const QString& name) const
{
    // Interface names never hold a slash; refusing one keeps the read inside the tree.
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return false;
    const QString folder = m_root + QStringLiteral("/sys/class/net/") + name;
    QFile file(folder + QStringLiteral("/type"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const int type = QString::fromLatin1(file.read(32)).trimmed().toInt(&ok);
    if (!ok || !isTunnelLinkType(type))
        return false;
    // A cellular modem in raw-IP mode has the link type of tun and WireGuard too; it is
    // the one with hardware behind it.
    const QFileInfo device(folder + QStringLiteral("/device"));
    return type != noLinkHeaderType || !(device.exists() || device.isSymLink());
}

std::optional<QString> LinuxNetworkInterfaces::ingressInterface(int socketDescriptor)
{
    std::optional<unsigned> index = latchedIngressIndex(socketDescriptor);
    if (!index) {
        const std::optional<sockaddr_in> local = socketAddress(socketDescriptor, false);
        if (!local)
            return std::nullopt;
        forEachIPv4Address([&](const char* name, in_addr_t address) {
            if (!index && address == local->sin_addr.s_addr) {
                if (const unsigned i = if_nametoindex(name); i > 0)
                    index = i;
            }
        });
    }
    if (!index)
        return std::nullopt;
    char name[IF_NAMESIZE] = {};
    if (!if_indextoname(*index, name))
        return std::nullopt;
    return QString::fromLocal8Bit(name);
}

bool LinuxNetworkInterfaces::isLocalPeer(int socketDescriptor)
{
    const std::optional<sockaddr_in> peer = socketAddress(socketDescriptor, true);
    if (!peer)
        return true;  // not an IPv4 peer we can place: never admitted
    const in_addr_t address = peer->sin_addr.s_addr;
    if ((ntohl(address) >> 24) == 127)
        return true;
    bool local = false;
    forEachIPv4Address([&](const char*, in_addr_t own) { local = local || own == address; });
    return local;
}

}  // namespace tarvel
