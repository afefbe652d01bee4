#include "platform/linux/LinuxTrayPresence.h"

#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace tarvel {
namespace {

// An X server of the test's own (Xvfb) and a bus of its own (dbus-daemon), on which the test
// plays the desktop's tray: it takes and drops the tray selection, and owns and releases
// the StatusNotifierWatcher name.
class LinuxTrayPresenceTest : public ::testing::Test {
protected:
    void SetUp() override { test::application(); }

    void TearDown() override
    {
        if (m_x)
            xcb_disconnect(m_x);
        for (const QString& name : m_busNames)
            QDBusConnection::disconnectFromBus(name);
        for (QProcess* process : {&m_xServer, &m_busDaemon}) {
            process->terminate();
            process->waitForFinished(5000);
        }
    }

    // The display name of a new X server.
    QByteArray startXServer()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return {};
        // The server writes the display number it chose once it accepts connections.
        m_xServer.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                 QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_xServer.waitForStarted() || !m_xServer.waitForReadyRead(60000))
            return {};
        const QByteArray display = ':' + m_xServer.readLine().trimmed();
        m_x = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(m_x))
            return {};
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        return display;
    }

    QDBusConnection startBus(const QString& name)
    {
        m_busDaemon.start(QStringLiteral("dbus-daemon"),
                          {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (m_busDaemon.waitForStarted() && m_busDaemon.waitForReadyRead(60000))
            m_busAddress = QString::fromUtf8(m_busDaemon.readLine()).trimmed();
        return connectToBus(name);
    }

    QDBusConnection connectToBus(const QString& name)
    {
        m_busNames << name;
        return QDBusConnection::connectToBus(m_busAddress, name);
    }

    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    }

    // What a tray does as it starts: takes the selection with a window of its own and tells
    // the root window's listeners.
    xcb_window_t startXTray()
    {
        const xcb_window_t window = xcb_generate_id(m_x);
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
        xcb_set_selection_owner(m_x, window, selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t manager{};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = m_root;
        manager.type = atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = window;
        xcb_send_event(m_x, 0, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&manager));
        xcb_flush(m_x);
        return window;
    }

    void endXTray(xcb_window_t window)
    {
        xcb_destroy_window(m_x, window);
        xcb_flush(m_x);
    }

    static bool becomes(const LinuxTrayPresence& presence, bool available)
    {
        return test::spinUntil([&] { return presence.isAvailable() == available; });
    }

    QProcess m_xServer;
    QProcess m_busDaemon;
    QString m_busAddress;
    QStringList m_busNames;
    xcb_connection_t* m_x = nullptr;
    xcb_window_t m_root = 0;
};

QDBusConnection noBus() { return QDBusConnection(QStringLiteral("no bus")); }

TEST_F(LinuxTrayPresenceTest, FollowsAnXTrayThatStartsEndsAndStartsAgain)
{
    const QByteArray display = startXServer();
    if (display.isEmpty())
        GTEST_SKIP() << "no X server (Xvfb) to test with";
    LinuxTrayPresence presence(display, noBus());
    EXPECT_FALSE(presence.isAvailable());

    int changes = 0;
    QObject::connect(&presence, &TrayPresence::changed, [&] { ++changes; });
    const xcb_window_t first = startXTray();
    EXPECT_TRUE(becomes(presence, true));
    endXTray(first);
    EXPECT_TRUE(becomes(presence, false));
    // A panel that restarts takes the selection again with a new window.
    const xcb_window_t second = startXTray();
    EXPECT_TRUE(becomes(presence, true));
    EXPECT_EQ(changes, 3);

    // One tray taking over from another: the tray stays, and the end of the old window that
    // follows does not take it away.
    const xcb_window_t third = startXTray();
    endXTray(second);
    test::settle();
    EXPECT_TRUE(presence.isAvailable());
    endXTray(third);
    EXPECT_TRUE(becomes(presence, false));
}

TEST_F(LinuxTrayPresenceTest, AnXTrayRunningBeforeTheProgramIsFoundAtOnce)
{
    const QByteArray display = startXServer();
    if (display.isEmpty())
        GTEST_SKIP() << "no X server (Xvfb) to test with";
    const xcb_window_t tray = startXTray();
    LinuxTrayPresence presence(display, noBus());
    EXPECT_TRUE(presence.isAvailable());
    endXTray(tray);
    EXPECT_TRUE(becomes(presence, false));
}

TEST_F(LinuxTrayPresenceTest, FollowsTheStatusNotifierWatcherOnTheBus)
{
    QDBusConnection panel = startBus(QStringLiteral("panel"));
    ASSERT_TRUE(panel.isConnected());
    // Already there when the program starts: found by the first answer.
    ASSERT_TRUE(panel.registerService(LinuxTrayPresence::statusNotifierWatcher));
    auto presence = std::make_unique<LinuxTrayPresence>(QByteArray(), connectToBus(QStringLiteral("program")));
    EXPECT_TRUE(becomes(*presence, true));

    ASSERT_TRUE(panel.unregisterService(LinuxTrayPresence::statusNotifierWatcher));
    EXPECT_TRUE(becomes(*presence, false));
    ASSERT_TRUE(panel.registerService(LinuxTrayPresence::statusNotifierWatcher));
    EXPECT_TRUE(becomes(*presence, true));
    // A panel that ends without releasing the name loses it with its connection, which
    // closes with its last reference.
    panel = QDBusConnection(QStringLiteral("none"));
    QDBusConnection::disconnectFromBus(QStringLiteral("panel"));
    EXPECT_TRUE(becomes(*presence, false));
}

TEST_F(LinuxTrayPresenceTest, WithoutADisplayOrABusThereIsNoTray)
{
    LinuxTrayPresence nothing(QByteArray(), noBus());
    EXPECT_FALSE(nothing.isAvailable());
    // A display that cannot be reached is no display.
    LinuxTrayPresence unreachable(QByteArrayLiteral(":9999"), noBus());
    EXPECT_FALSE(unreachable.isAvailable());
}

}  // namespace
}  // namespace tarvel
