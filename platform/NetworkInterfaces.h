#pragma once

#include <QtGlobal>

namespace tarvel {

// The network interfaces as far as the parent's API admission needs them.
class NetworkInterfaces {
public:
    virtual ~NetworkInterfaces() = default;

    // Whether the traffic of the accepted, connected socket arrives through a VPN
    // tunnel interface. Loopback, wired and wireless paths, peers on this machine and
    // anything that cannot be determined give false.
    virtual bool arrivesThroughTunnel(qintptr socketDescriptor) const = 0;
};

}  // namespace tarvel
