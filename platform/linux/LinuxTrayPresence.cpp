#include "platform/linux/LinuxTrayPresence.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace tarvel {

namespace {

std::uint32_t internAtom(xcb_connection_t* x, const std::string& name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, std::uint16_t(name.size()), name.c_str()), nullptr);
    const std::uint32_t atom = reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}  // namespace

LinuxTrayPresence::LinuxTrayPresence(const QByteArray& display, QDBusConnection bus, QObject* parent)
    : TrayPresence(parent), m_bus(std::move(bus))
{
    if (!display.isEmpty())
        connectToDisplay(display);
    if (!m_bus.isConnected())
        return;
    auto* watcher =
        new QDBusServiceWatcher(statusNotifierWatcher, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        m_watcherAnnounced = true;
        setWatcherRegistered(true);
    });
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        m_watcherAnnounced = true;
        setWatcherRegistered(false);
    });
    // Asked once without blocking the start; from then on the bus tells.
    auto* pending = new QDBusPendingCallWatcher(m_bus.interface()->asyncCall(QStringLiteral("NameHasOwner"),
                                                                              statusNotifierWatcher),
                                                this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending] {
        pending->deleteLater();
        const QDBusPendingReply<bool> reply = *pending;
        // A change announced while the answer was on its way is newer than the answer.
        if (!reply.isError() && !m_watcherAnnounced)
            setWatcherRegistered(reply.value());
    });
}

LinuxTrayPresence::~LinuxTrayPresence()
{
    if (m_x)
        xcb_disconnect(m_x);
}

std::unique_ptr<LinuxTrayPresence> LinuxTrayPresence::forSession()
{
    return std::make_unique<LinuxTrayPresence>(qgetenv("DISPLAY"), QDBusConnection::sessionBus());
}

void LinuxTrayPresence::connectToDisplay(const QByteArray& display)
{
    int screenNumber = 0;
    xcb_connection_t* x = xcb_connect(display.constData(), &screenNumber);
    if (xcb_connection_has_error(x)) {
        xcb_disconnect(x);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem <= 0) {
        xcb_disconnect(x);
        return;
    }
    m_x = x;
    m_root = screens.data->root;
    m_selection = internAtom(x, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
    m_manager = internAtom(x, "MANAGER");
    // A tray that takes the selection tells the root window's StructureNotify listeners.
    const std::uint32_t rootEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, m_root, XCB_CW_EVENT_MASK, &rootEvents);
    findXTray();
    m_xEvents = new QSocketNotifier(qintptr(xcb_get_file_descriptor(x)), QSocketNotifier::Read, this);
    connect(m_xEvents, &QSocketNotifier::activated, this, &LinuxTrayPresence::readEvents);
    // Events that came in with the replies above are already read off the socket.
    readEvents();
}

void LinuxTrayPresence::findXTray()
{
    // Until the owner's window is followed, it may end unseen: ask again until the owner
    // asked about is the one followed.
    for (int attempt = 0; attempt < 8; ++attempt) {
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(m_x, xcb_get_selection_owner(m_x, m_selection), nullptr);
        const std::uint32_t owner = reply ? reply->owner : std::uint32_t(XCB_WINDOW_NONE);
        std::free(reply);
        m_xTrayOwner = owner;
        if (owner == XCB_WINDOW_NONE)
            return;
        const std::uint32_t ownerEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_generic_error_t* error = xcb_request_check(
            m_x, xcb_change_window_attributes_checked(m_x, owner, XCB_CW_EVENT_MASK, &ownerEvents));
        if (!error)
            return;
        // The window went between the two requests.
        std::free(error);
    }
    m_xTrayOwner = XCB_WINDOW_NONE;
}

void LinuxTrayPresence::readEvents()
{
    const bool before = isAvailable();
    // Asking again brings replies, and may bring events with them: those are read too
    // before the socket is waited on again.
    while (ownerMayHaveChanged())
        findXTray();
    if (xcb_connection_has_error(m_x)) {
        // The display went away: no X tray from now on.
        m_xEvents->setEnabled(false);
        m_xTrayOwner = XCB_WINDOW_NONE;
    }
    announceIfChanged(before);
}

bool LinuxTrayPresence::ownerMayHaveChanged()
{
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_x)) {
        switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (message->type == m_manager && message->format == 32 && message->data.data32[1] == m_selection)
                changed = true;
            break;
        }
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == m_xTrayOwner)
                changed = true;
            break;
        default:
            break;
        }
        std::free(event);
    }
    return changed;
}

void LinuxTrayPresence::setWatcherRegistered(bool registered)
{
    const bool before = isAvailable();
    m_watcherRegistered = registered;
    announceIfChanged(before);
}

void LinuxTrayPresence::announceIfChanged(bool before)
{
    if (isAvailable() != before)
        emit changed();
}

}  // namespace tarvel

// Compiled with this file rather than with the folder's other meta-objects, so that an
// executable using another class of the folder (a service) links neither this code nor its libraries.
#include "moc_LinuxTrayPresence.cpp"
