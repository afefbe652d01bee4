#include "platform/linux/DisplayServers.h"

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace tarvel {

DisplayServers DisplayServers::probe(const QProcessEnvironment& environment)
{
    DisplayServers servers;
    servers.x11 = environment.value(QStringLiteral("DISPLAY")).toLocal8Bit();
    servers.wayland = environment.value(QStringLiteral("WAYLAND_DISPLAY")).toLocal8Bit();
    if (!servers.x11.isEmpty()) {
        servers.x11Connection = x11DisplayConnection(servers.x11);
        servers.x11Reachable = servers.x11Connection != nullptr;
    }
    const QByteArray handedDown = environment.value(QStringLiteral("WAYLAND_SOCKET")).toLocal8Bit();
    if (!handedDown.isEmpty()) {
        // A connection made for this process, good for one client: probing it would take it
        // from the toolkit, so it is trusted as it is.
        servers.wayland = "socket " + handedDown;
        servers.waylandReachable = true;
    } else if (!servers.wayland.isEmpty()) {
        servers.waylandReachable = waylandDisplayReachable(
            servers.wayland, environment.value(QStringLiteral("XDG_RUNTIME_DIR")).toLocal8Bit());
    }
    return servers;
}

std::shared_ptr<xcb_connection_t> x11DisplayConnection(const QByteArray& display)
{
    if (display.isEmpty())
        return nullptr;
    // libxcb reads the name as the toolkit's X plugin will (socket, abstract socket, TCP,
    // screen number) and offers the same credentials.
    std::shared_ptr<xcb_connection_t> connection(xcb_connect(display.constData(), nullptr), xcb_disconnect);
    if (xcb_connection_has_error(connection.get()) != 0)
        return nullptr;
    return connection;
}

bool x11DisplayReachable(const QByteArray& display) { return x11DisplayConnection(display) != nullptr; }

bool waylandDisplayReachable(const QByteArray& display, const QByteArray& runtimeFolder)
{
    if (display.isEmpty())
        return false;
    QByteArray path = display;
    if (!display.startsWith('/')) {
        if (runtimeFolder.isEmpty())
            return false;  // a relative name means nothing without the runtime folder
        path = runtimeFolder + '/' + display;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    // A stale socket file whose compositor has gone refuses the connection.
    const bool accepted = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(descriptor);
    return accepted;
}

}  // namespace tarvel
