#pragma once

#include "platform/OneShotTimer.h"
#include "platform/ServiceConnection.h"
#include <QDBusConnection>
#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

namespace tarvel {

// The connections a connector has opened that are still held somewhere, so that the
// requests among them still waiting can be ended together.
class OpenServiceConnections {
public:
    void add(const std::shared_ptr<ServiceConnection>& connection);
    // Invalidates each connection still held: a request waiting on one ends with nothing.
    void invalidateAll();

private:
    std::vector<std::weak_ptr<ServiceConnection>> m_connections;
};

// The largest message the service calls' connection takes in. A service's answer is about
// 200 bytes, a CPU status with its 32 failure reports a few kilobytes; a process that has
// taken a service's name may answer anything (a dictionary of 1.9 million keys, 61 MB, held
// the program's main thread for seconds while it was read). libdbus refuses a longer message
// from its header, before reading it, and drops the connection, so the call waiting on it
// ends with nothing; the next call opens the connection again.
constexpr long serviceMessageSizeCap = 64 * 1024;

// A connection of the service calls' own to one bus, taking in messages up to
// serviceMessageSizeCap: opened again, when it has dropped, for the next call.
class ServiceCallBus {
public:
    // The session bus, or the bus at an address.
    static std::shared_ptr<ServiceCallBus> session();
    static std::shared_ptr<ServiceCallBus> at(const QString& address);
    ~ServiceCallBus();
    ServiceCallBus(const ServiceCallBus&) = delete;
    ServiceCallBus& operator=(const ServiceCallBus&) = delete;

    // The connection, opened again first when it has dropped; not connected when the bus
    // cannot be reached.
    QDBusConnection connection();
    // The connection as it is, without opening it again.
    QDBusConnection current() const { return m_connection; }

private:
    explicit ServiceCallBus(QString address);
    void connect();

    QString m_address;  // empty: the session bus
    QString m_name;
    QDBusConnection m_connection;
};

// Connections to the sampling services over a D-Bus bus: each is one method call to the
// service's bus name at "/", built by hand so that opening one costs no introspection.
// Errors of the call map onto the connection's outcomes: the service leaving without an
// answer (NoReply, Disconnected), or the connection dropping, is an interruption; a name that
// cannot be owned or started (ServiceUnknown, NameHasNoOwner, Spawn.*) invalidates the
// connection and is logged once per service; every other error, and an answer that is not
// one a{sv}, goes to the request's failure handler.
class DBusServiceConnector final : public ServiceConnector {
public:
    // keepAlive is held as long as the connector and its connections, e.g. a private bus.
    // Without a bus every connection is unusable.
    explicit DBusServiceConnector(std::shared_ptr<ServiceCallBus> bus, std::shared_ptr<void> keepAlive = {});

    std::shared_ptr<ServiceConnection> open(const QString& serviceName, const QString& protocol) override;
    void endServices(const QStringList& serviceNames) override;

    // The connection calls go out on now.
    QDBusConnection connection() const;

private:
    std::shared_ptr<ServiceCallBus> m_bus;
    std::shared_ptr<void> m_keepAlive;
    OpenServiceConnections m_open;
};

class PrivateSessionBus;

// Connections over a dbus-daemon of the program's own, started again when it has ended: a
// request that finds it gone starts a new one and goes out over it, so the services come
// back with it. Restarts are spaced out, from firstRetryDelay doubling to a minute while the
// daemon keeps ending soon after its start; each end is logged once. Lives on the thread that
// makes it, whose event loop runs its timers.
class PrivateBusServiceConnector final : public ServiceConnector {
public:
    static constexpr std::chrono::milliseconds longestRetryDelay{60000};

    // None when no daemon can be started at all. The spacing runs on `timers` (real ones
    // when empty).
    static std::shared_ptr<PrivateBusServiceConnector> start(const QStringList& activationFolders,
                                                             std::chrono::milliseconds firstRetryDelay,
                                                             const OneShotTimerFactory& timers = {});
    ~PrivateBusServiceConnector() override;

    std::shared_ptr<ServiceConnection> open(const QString& serviceName, const QString& protocol) override;
    // Asks the services on the daemon in use, if it still runs, then ends the daemon for good:
    // later requests fail as on an ended bus.
    void endServices(const QStringList& serviceNames) override;

    // The daemon in use now, or 0.
    qint64 daemonProcessId() const;

private:
    PrivateBusServiceConnector(QStringList activationFolders, std::chrono::milliseconds firstRetryDelay,
                               const OneShotTimerFactory& timers);
    void restartIfEnded();
    // The daemon in use is new: it counts as lasting once it has run for the longest delay.
    void startedNow();

    QStringList m_activationFolders;
    std::chrono::milliseconds m_firstRetryDelay;
    std::chrono::milliseconds m_retryDelay;
    std::unique_ptr<OneShotTimer> m_nextStart;    // running: no restart yet
    std::unique_ptr<OneShotTimer> m_stableAfter;  // fired: the daemon in use has lasted
    bool m_mayStart = true;
    bool m_lasted = false;  // the daemon in use has run past the longest delay
    bool m_endLogged = false;
    bool m_ended = false;  // asked to end: no daemon is started again
    std::shared_ptr<PrivateSessionBus> m_bus;
    std::shared_ptr<DBusServiceConnector> m_connector;
    // Over every daemon this connector has used, not only the one in use now.
    OpenServiceConnections m_open;
};

// The connector the program uses: the session bus when there is one; otherwise a private
// dbus-daemon that can start the services from the standard session service folders and
// from activationFolders, started again when it ends, and ended when the last connector
// and connection holding it is gone.
// Without any bus every connection is unusable, so each request gives no result.
std::shared_ptr<ServiceConnector> sessionServiceConnector(const QStringList& activationFolders);

}  // namespace tarvel
