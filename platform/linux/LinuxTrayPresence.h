#pragma once

#include "platform/TrayPresence.h"

#include <QByteArray>
#include <QDBusConnection>

#include <cstdint>
#include <memory>

struct xcb_connection_t;
class QSocketNotifier;

namespace tarvel {

// The two kinds of tray a Linux desktop has, each followed by the events it announces itself
// with, so nothing is asked at intervals:
// - an X tray owns the selection "_NET_SYSTEM_TRAY_S<screen>": a new owner announces itself
//   with a MANAGER client message on the root window, and the owner's window is destroyed
//   when it goes (DestroyNotify). Followed over an X connection of its own, so the program's
//   window traffic is untouched.
// - a StatusNotifierItem tray runs "org.kde.StatusNotifierWatcher" on the session bus:
//   followed by the bus's NameOwnerChanged.
// A tray of either kind makes the item available. Without a display or a bus that kind is
// simply absent.
class LinuxTrayPresence final : public TrayPresence {
    Q_OBJECT
public:
    static inline const QString statusNotifierWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

    // display: an X display name (empty: none, no X tray is followed).
    LinuxTrayPresence(const QByteArray& display, QDBusConnection bus, QObject* parent = nullptr);
    ~LinuxTrayPresence() override;

    // The display of DISPLAY and the user's session bus.
    static std::unique_ptr<LinuxTrayPresence> forSession();

    bool isAvailable() const override { return m_xTrayOwner != 0 || m_watcherRegistered; }

private:
    void connectToDisplay(const QByteArray& display);
    void readEvents();
    // Reads the events waiting; true when one of them may mean a new owner or none.
    bool ownerMayHaveChanged();
    // Asks who owns the tray selection now and follows that window's end.
    void findXTray();
    void setWatcherRegistered(bool registered);
    void announceIfChanged(bool before);

    xcb_connection_t* m_x = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_selection = 0;
    std::uint32_t m_manager = 0;
    std::uint32_t m_xTrayOwner = 0;
    QSocketNotifier* m_xEvents = nullptr;
    QDBusConnection m_bus;
    bool m_watcherRegistered = false;
    bool m_watcherAnnounced = false;  // a NameOwnerChanged came before the first answer
};

}  // namespace tarvel
