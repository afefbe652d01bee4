#pragma once

#include "platform/NetworkInterfaces.h"

#include <QString>

#include <optional>

namespace tarvel {

// Decides by the accepted socket's ingress interface and that interface's link type
// in <root>/sys/class/net/<name>/type. Only tunnel link types count: tun and WireGuard
// (65534, when no hardware device stands behind the interface, which sets cellular
// modems in raw-IP mode apart), PPP (512), IP-in-IP (768), IPv6-in-IPv6 (769), SIT (776),
// GRE (778) and IPv6 GRE (823).
class LinuxNetworkInterfaces final : public NetworkInterfaces {
public:
    explicit LinuxNetworkInterfaces(QString root = QStringLiteral("/"));

    bool arrivesThroughTunnel(qintptr socketDescriptor) const override;

    // Whether the named interface has a tunnel link type; false when unreadable.
    bool isTunnelInterface(const QString& name) const;
    static bool isTunnelLinkType(int type);

    static constexpr int noLinkHeaderType = 65534;  // ARPHRD_NONE

    // The interface the connection's packets arrive on: the index the kernel latched
    // when the connection was accepted, else the interface owning the local address.
    static std::optional<QString> ingressInterface(int socketDescriptor);
    // Whether the peer is this machine: a loopback address or one of its own addresses.
    static bool isLocalPeer(int socketDescriptor);

private:
    QString m_root;
};

}  // namespace tarvel
