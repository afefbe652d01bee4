#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

#include <memory>

struct xcb_connection_t;

namespace tarvel {

// The display servers the environment names and whether each takes a client now, asked
// before the toolkit is built: the toolkit ends the process when none of the displays it
// tries can be reached, and a server (a systemd unit, an ssh shell) often has none.
struct DisplayServers {
    QByteArray x11;      // DISPLAY; empty: none named
    QByteArray wayland;  // WAYLAND_DISPLAY, or the socket handed down in WAYLAND_SOCKET; empty: none
    bool x11Reachable = false;
    bool waylandReachable = false;

    // The probe's own X connection, kept until the toolkit has made its own: an X server
    // resets when its last client leaves and turns clients away meanwhile (a bare Xvfb does).
    std::shared_ptr<xcb_connection_t> x11Connection;

    bool anyNamed() const { return !x11.isEmpty() || !wayland.isEmpty(); }

    // Connects to each display named in the environment; only the X connection is kept.
    static DisplayServers probe(const QProcessEnvironment& environment);
};

// An X server lets this user in at the display name: connected and admitted with the
// credentials the toolkit would offer (XAUTHORITY, ~/.Xauthority), so a display that refuses
// them counts as unreachable too.
bool x11DisplayReachable(const QByteArray& display);
// The same, keeping the connection when it is made; none when the display cannot be reached.
std::shared_ptr<xcb_connection_t> x11DisplayConnection(const QByteArray& display);

// A Wayland compositor accepts on the socket the name gives: a path, or a name in the
// runtime folder.
bool waylandDisplayReachable(const QByteArray& display, const QByteArray& runtimeFolder);

}  // namespace tarvel
