/*
 * Turns each request to a sampling service into one asynchronous D-Bus method call, and the way
 * that call ends into at most one of the caller's handlers. A connector hands out a connection,
 * the caller sets its handlers, resumes it and sends once; a connection is not used for a second
 * request. The connections share one bus handle, which is opened again when a later request finds
 * it dropped. Where no session bus exists, a second connector wraps the first around a private
 * daemon and replaces both when the daemon has ended. Ending the services first invalidates the
 * open connections, so no request is left waiting.
 */
#include "platform/linux/DBusServiceConnection.h"

#include "platform/Log.h"
#include "platform/SamplingServices.h"
#include "platform/linux/DBusVariants.h"
#include "platform/linux/PrivateSessionBus.h"

#include <QAtomicInt>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QMutex>
#include <QPointer>
#include <QSet>

#include <dbus/dbus.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace tarvel {

namespace {

enum class CallOutcome { Interrupted, Invalidated, Failed };

// A service asked to end answers at once; one that hangs must not hold up the program's quit.
constexpr int endAnswerTimeoutMs = 2000;

// Sorts by the name after the standard prefix: "org.freedesktop.DBus.Error.Spawn.ChildExited"
// becomes "Spawn.ChildExited" and counts as Invalidated. A name outside the prefix, such as a
// service's own error, is Failed.
CallOutcome outcomeOf(const QString& errorName)
{
    static const QString prefix = QStringLiteral("org.freedesktop.DBus.Error.");
    if (!errorName.startsWith(prefix))
        return CallOutcome::Failed;
    // A view into errorName, not a copy: it must not outlive the argument.
    const QStringView name = QStringView(errorName).mid(prefix.size());
    if (name == u"NoReply" || name == u"Disconnected")
        return CallOutcome::Interrupted;
    if (name == u"ServiceUnknown" || name == u"NameHasNoOwner" || name.startsWith(u"Spawn."))
        return CallOutcome::Invalidated;
    return CallOutcome::Failed;
}

int nextConnectionNumber()
{
    // Starts at 0 and hands out the value before the addition, so no two buses in the process
    // share a connection name. Only uniqueness matters, so relaxed ordering is enough.
    static QAtomicInt made;
    return made.fetchAndAddRelaxed(1);
}

void logUnreachableOnce(const QString& serviceName, const QString& why)
{
    static QMutex mutex;
    // Grows by one entry per service name and is not cleared, so only the first reason a service
    // could not be reached is logged in the life of the process.
    static QSet<QString> logged;
    {
        QMutexLocker locker(&mutex);
        if (logged.contains(serviceName))
            return;
        logged.insert(serviceName);
    }
    qCWarning(lcServices) << "サンプリングサービスを起動できません:" << serviceName << why;
}

// One request's worth of connection. It must be owned by a shared_ptr before send() is called,
// because send() takes a reference through shared_from_this().
class DBusServiceConnection final : public ServiceConnection,
                                    public std::enable_shared_from_this<DBusServiceConnection> {
public:
    DBusServiceConnection(QDBusConnection bus, QString serviceName, QString protocol, std::shared_ptr<void> keepAlive)
        : m_bus(std::move(bus)),
          m_serviceName(std::move(serviceName)),
          m_interface(dbus_variants::interfaceName(protocol)),
          m_keepAlive(std::move(keepAlive))
    {
    }

    ~DBusServiceConnection() override { dropCall(); }

    void setInterruptionHandler(std::function<void()> handler) override { m_interrupted = std::move(handler); }
    void setInvalidationHandler(std::function<void()> handler) override { m_invalidated = std::move(handler); }
    void resume() override
    {
        // Only a fresh connection can be resumed; a call after sending or invalidating changes
        // nothing, so a used connection cannot be revived.
        if (m_state == State::Created)
            m_state = State::Resumed;
    }
    bool isUsable() const override { return m_bus.isConnected(); }

    void send(const QString& method, const QVariantList& arguments, std::function<void(const QVariantMap&)> reply,
              std::function<void(const QString&)> failure) override
    {
        if (m_state != State::Resumed || !m_bus.isConnected()) {
            // Nothing can go out: a connection that was never resumed, one already used or
            // invalidated, or no bus. The request fails at once, as a call to a dead peer would.
            releaseHandlers();
            // This is the parameter, not the member just cleared, so it still runs. It runs before
            // send() returns, and callers must be ready for that.
            if (failure)
                failure(QStringLiteral("the connection cannot send"));
            return;
        }
        m_state = State::Sent;
        m_reply = std::move(reply);
        m_failure = std::move(failure);
        QDBusMessage call = QDBusMessage::createMethodCall(m_serviceName, QStringLiteral("/"), m_interface, method);
        call.setArguments(arguments);
        // No timeout is passed, so the D-Bus default applies; running out arrives as NoReply and
        // ends as an interruption. The watcher has no parent and is freed through dropCall().
        m_watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call));
        // The call keeps the connection alive until it has finished or been dropped.
        QObject::connect(m_watcher, &QDBusPendingCallWatcher::finished, m_watcher,
                         [self = shared_from_this()](QDBusPendingCallWatcher* watcher) { self->finished(*watcher); });
    }

    void invalidate() override
    {
        if (m_state == State::Invalidated)
            return;
        // Set before any handler runs, so a handler that calls invalidate() again returns at the
        // check above.
        m_state = State::Invalidated;
        dropCall();
        // Moved out before the members are cleared, so the handler stays alive while it runs and
        // can run only once. After a finished request the member is already empty, and
        // invalidating then calls nothing.
        auto handler = std::move(m_invalidated);
        releaseHandlers();
        if (handler)
            handler();
    }

private:
    // Moves forward only: Created, Resumed, Sent, Finished. Invalidated can be entered from each
    // of the others and is not left again.
    enum class State { Created, Resumed, Sent, Finished, Invalidated };

    void finished(QDBusPendingCallWatcher& watcher)
    {
        // Ignores a watcher that has been dropped, and an end that arrives after the connection
        // was invalidated.
        if (&watcher != m_watcher || m_state != State::Sent)
            return;
        m_state = State::Finished;
        // Copied out before dropCall() lets go of the watcher, since the handlers below need the
        // message.
        const QDBusMessage message = watcher.reply();
        dropCall();
        // Taken out before any of them runs: a handler may invalidate this connection, which
        // must not destroy the handler while it runs.
        auto reply = std::exchange(m_reply, nullptr);
        auto failure = std::exchange(m_failure, nullptr);
        // The invalidation handler is left in its member, because invalidate() takes it from
        // there, both in the Invalidated case below and when a handler calls it.
        auto interrupted = std::exchange(m_interrupted, nullptr);
        if (message.type() == QDBusMessage::ReplyMessage) {
            // The count is checked before first(), which must not be called on an empty list. No
            // argument, two arguments or a value of another type all leave this empty and go to
            // the failure handler.
            const auto dictionary =
                message.arguments().size() == 1 ? dbus_variants::plainDictionary(message.arguments().first())
                                                : std::nullopt;
            // A proper answer with no reply handler set is dropped quietly; it is not reported as
            // a failure.
            if (dictionary && reply)
                reply(*dictionary);
            else if (!dictionary && failure)
                failure(QStringLiteral("the answer is not one dictionary"));
        } else {
            const QString errorName = message.errorName();
            switch (outcomeOf(errorName)) {
            case CallOutcome::Interrupted:
                if (interrupted)
                    interrupted();
                break;
            case CallOutcome::Invalidated:
                logUnreachableOnce(m_serviceName, errorName + QStringLiteral(": ") + message.errorMessage());
                // Runs the invalidation handler and leaves the state at Invalidated instead of
                // Finished.
                invalidate();
                break;
            case CallOutcome::Failed:
                if (failure)
                    failure(errorName + QStringLiteral(": ") + message.errorMessage());
                break;
            }
        }
        // The one request is over; what the handlers hold (often this connection) goes.
        releaseHandlers();
    }

    // Disconnecting destroys the lambda made in send(), and with it the reference it holds to this
    // connection. Whoever gets here through invalidate() must therefore hold a reference of their
    // own, as invalidateAll() does.
    void dropCall()
    {
        if (!m_watcher)
            return;
        // Deleting the watcher later drops the pending call with it: a late answer is discarded.
        m_watcher->disconnect();
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }

    void releaseHandlers()
    {
        m_interrupted = nullptr;
        m_invalidated = nullptr;
        m_reply = nullptr;
        m_failure = nullptr;
    }

    QDBusConnection m_bus;
    QString m_serviceName;
    QString m_interface;
    std::shared_ptr<void> m_keepAlive;
    State m_state = State::Created;
    std::function<void()> m_interrupted;
    std::function<void()> m_invalidated;
    std::function<void(const QVariantMap&)> m_reply;
    std::function<void(const QString&)> m_failure;
    // Set only while a call is waiting; null before sending and after the call has finished or
    // been dropped.
    QPointer<QDBusPendingCallWatcher> m_watcher;
};

}  // namespace

void OpenServiceConnections::add(const std::shared_ptr<ServiceConnection>& connection)
{
    // The ended ones go first, so the list holds no more than the connections alive.
    std::erase_if(m_connections, [](const std::weak_ptr<ServiceConnection>& held) { return held.expired(); });
    // Kept as a weak pointer, so being listed does not prolong a connection's life.
    m_connections.push_back(connection);
}

void OpenServiceConnections::invalidateAll()
{
    // Taken out first: an invalidation handler may open a connection of its own.
    const auto connections = std::exchange(m_connections, {});
    for (const std::weak_ptr<ServiceConnection>& held : connections) {
        // The locked pointer keeps the connection alive until its invalidate() has returned, even
        // if the handler lets go of the last other reference.
        if (const auto connection = held.lock())
            connection->invalidate();
    }
}

// Only names the connection; it is not open until connect() has run, which both factories do
// before handing the bus out. m_name must stay declared before m_connection, which is built from
// it.
ServiceCallBus::ServiceCallBus(QString address)
    : m_address(std::move(address)),
      m_name(QStringLiteral("tarvel-service-calls-%1").arg(nextConnectionNumber())),
      m_connection(m_name)
{
}

ServiceCallBus::~ServiceCallBus()
{
    // Calls still waiting hold the connection, which ends with the last of them.
    QDBusConnection::disconnectFromBus(m_name);
}

std::shared_ptr<ServiceCallBus> ServiceCallBus::session()
{
    std::shared_ptr<ServiceCallBus> bus(new ServiceCallBus(QString()));
    bus->connect();
    return bus;
}

std::shared_ptr<ServiceCallBus> ServiceCallBus::at(const QString& address)
{
    std::shared_ptr<ServiceCallBus> bus(new ServiceCallBus(address));
    bus->connect();
    return bus;
}

void ServiceCallBus::connect()
{
    // Qt keeps a connection by its name, dropped or not: the name is let go before it is taken again.
    QDBusConnection::disconnectFromBus(m_name);
    m_connection = m_address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name)
                                       : QDBusConnection::connectToBus(m_address, m_name);
    // The pointer is null when the bus could not be reached. The limit belongs to the libdbus
    // connection, so it has to be set again after every reopening.
    if (auto* connection = static_cast<DBusConnection*>(m_connection.internalPointer()))
        dbus_connection_set_max_message_size(connection, serviceMessageSizeCap);
}

// Reopening affects only handles given out from now on; connections made earlier keep the one they
// were opened with.
QDBusConnection ServiceCallBus::connection()
{
    if (!m_connection.isConnected())
        connect();
    return m_connection;
}

DBusServiceConnector::DBusServiceConnector(std::shared_ptr<ServiceCallBus> bus, std::shared_ptr<void> keepAlive)
    : m_bus(std::move(bus)), m_keepAlive(std::move(keepAlive))
{
}

QDBusConnection DBusServiceConnector::connection() const
{
    return m_bus ? m_bus->current() : QDBusConnection(QString());
}

std::shared_ptr<ServiceConnection> DBusServiceConnector::open(const QString& serviceName, const QString& protocol)
{
    auto connection = std::make_shared<DBusServiceConnection>(m_bus ? m_bus->connection() : QDBusConnection(QString()),
                                                              serviceName, protocol, m_keepAlive);
    m_open.add(connection);
    return connection;
}

void DBusServiceConnector::endServices(const QStringList& serviceNames)
{
    m_open.invalidateAll();
    // Takes the connection as it is: a bus that has dropped is not reopened just to end services
    // on it.
    const QDBusConnection bus = connection();
    if (!bus.isConnected())
        return;
    std::vector<QDBusPendingCall> asked;
    for (const QString& name : serviceNames) {
        QDBusMessage end = QDBusMessage::createMethodCall(
            name, QStringLiteral("/"), dbus_variants::interfaceName(sampling_services::lifetimeProtocol),
            sampling_services::endMethod);
        // Without this the bus would start a service that is not running, only to ask it to end.
        end.setAutoStartService(false);
        // Each call's limit counts from its own sending, so three hung services cost about 2
        // seconds together, not 6. Whether a service agreed is not looked at.
        asked.push_back(bus.asyncCall(end, endAnswerTimeoutMs));
    }
    // Side by side, so the wait is that of the slowest, not the sum.
    for (QDBusPendingCall& call : asked)
        call.waitForFinished();
}

PrivateBusServiceConnector::PrivateBusServiceConnector(QStringList activationFolders,
                                                       std::chrono::milliseconds firstRetryDelay,
                                                       const OneShotTimerFactory& timers)
    : m_activationFolders(std::move(activationFolders)),
      m_firstRetryDelay(firstRetryDelay),
      m_retryDelay(firstRetryDelay),
      m_nextStart(timers ? timers() : OneShotTimer::create()),
      m_stableAfter(timers ? timers() : OneShotTimer::create())
{
    // The timers are the connector's own and end with it.
    m_nextStart->onTimeout = [this] { m_mayStart = true; };
    m_stableAfter->onTimeout = [this] { m_lasted = true; };
}

PrivateBusServiceConnector::~PrivateBusServiceConnector() = default;

std::shared_ptr<PrivateBusServiceConnector> PrivateBusServiceConnector::start(const QStringList& activationFolders,
                                                                              std::chrono::milliseconds firstRetryDelay,
                                                                              const OneShotTimerFactory& timers)
{
    std::shared_ptr<PrivateSessionBus> bus = PrivateSessionBus::start(activationFolders);
    if (!bus)
        return nullptr;
    std::shared_ptr<PrivateBusServiceConnector> connector(
        new PrivateBusServiceConnector(activationFolders, firstRetryDelay, timers));
    connector->startedNow();
    // The bus is passed as keepAlive, so the daemon's object lasts as long as this connector or a
    // connection it opened. The copies are made here, before the next line moves the pointer away.
    connector->m_connector = std::make_shared<DBusServiceConnector>(ServiceCallBus::at(bus->address()), bus);
    connector->m_bus = std::move(bus);
    return connector;
}

void PrivateBusServiceConnector::endServices(const QStringList& serviceNames)
{
    if (m_ended)
        return;
    // Set before the handlers run: one that opens a new connection must not bring the daemon back
    // through restartIfEnded().
    m_ended = true;
    m_open.invalidateAll();
    if (m_bus && m_bus->isRunning())
        m_connector->endServices(serviceNames);
    // A request stranded at the program's end would hold the bus for good: the daemon and its
    // folder go now.
    if (m_bus)
        m_bus->stop();
}

qint64 PrivateBusServiceConnector::daemonProcessId() const
{
    return m_bus ? m_bus->processId() : 0;
}

void PrivateBusServiceConnector::startedNow()
{
    m_lasted = false;
    m_stableAfter->start(longestRetryDelay);
}

// Called at the start of each open(), so a daemon that has ended is noticed at the next request
// and not before. However it returns, m_connector stays usable by open().
void PrivateBusServiceConnector::restartIfEnded()
{
    if (m_ended)
        return;
    if (m_bus && m_bus->isRunning()) {
        // The delay goes back to its first value only here, when a request finds a daemon running
        // that has lasted.
        if (m_lasted)
            m_retryDelay = m_firstRetryDelay;
        return;
    }
    if (!m_endLogged) {
        m_endLogged = true;
        qCWarning(lcServices) << "専用のバスが終了しました。次の要求で起動し直します。";
    }
    // Too early for another try: the request goes out over the ended bus and fails there.
    if (!m_mayStart)
        return;
    // Spaced out while it keeps ending: the next try waits twice as long, up to a minute.
    m_mayStart = false;
    m_nextStart->start(m_retryDelay);
    // With a first delay of 1 second the waits are 1, 2, 4, 8, 16, 32 and then 60 seconds, as
    // doubling 32 would pass the limit.
    m_retryDelay = std::min(m_retryDelay * 2, longestRetryDelay);
    std::shared_ptr<PrivateSessionBus> bus = PrivateSessionBus::start(m_activationFolders);
    // The old bus and connector stay in place, so m_connector is never null and open() can use it
    // unchecked.
    if (!bus)
        return;
    // The old bus has ended; its folder goes now, not with the last connection that used it.
    if (m_bus)
        m_bus->stop();
    m_connector = std::make_shared<DBusServiceConnector>(ServiceCallBus::at(bus->address()), bus);
    m_bus = std::move(bus);
    startedNow();
    m_endLogged = false;
    qCInfo(lcServices) << "専用のバスを起動し直しました:" << m_bus->address();
}

std::shared_ptr<ServiceConnection> PrivateBusServiceConnector::open(const QString& serviceName,
                                                                    const QString& protocol)
{
    restartIfEnded();
    auto connection = m_connector->open(serviceName, protocol);
    // Also listed in the inner connector, but that list goes when a restart replaces the
    // connector; this one still reaches connections from earlier daemons.
    m_open.add(connection);
    return connection;
}

std::shared_ptr<ServiceConnector> sessionServiceConnector(const QStringList& activationFolders)
{
    auto session = ServiceCallBus::session();
    if (session->current().isConnected())
        return std::make_shared<DBusServiceConnector>(std::move(session));
    // Kept now for the warning below, which explains why there was no session bus rather than why
    // the private one failed.
    const QString noSession = session->current().lastError().message();
    auto connector = PrivateBusServiceConnector::start(activationFolders, std::chrono::seconds(1));
    if (!connector) {
        qCWarning(lcServices) << "セッションバスがありません。サンプリングサービスは使えません:" << noSession;
        // Callers get a connector in every case and need no null check; requests through this one
        // fail at once.
        return std::make_shared<DBusServiceConnector>(nullptr);
    }
    qCInfo(lcServices) << "セッションバスがないため、専用のバスを起動しました。";
    return connector;
}

}  // namespace tarvel
