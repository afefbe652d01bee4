#include "platform/linux/DBusServiceConnection.h"

#include "platform/Log.h"
#include "platform/SamplingServices.h"
#include "platform/linux/DBusVariants.h"
#include "platform/linux/PrivateSessionBus.h"

#include <QHash>
#include <QMutex>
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

CallOutcome outcomeOf(const QString& errorName)
{
    static const QString prefix = QStringLiteral("org.freedesktop.DBus.Error.");
    if (!errorName.startsWith(prefix))
        return CallOutcome::Failed;
    const QStringView name = QStringView(errorName).mid(prefix.size());
    if (name == u"NoReply" || name == u"Disconnected")
        return CallOutcome::Interrupted;
    if (name == u"ServiceUnknown" || name == u"NameHasNoOwner" || name.startsWith(u"Spawn."))
        return CallOutcome::Invalidated;
    return CallOutcome::Failed;
}

void logUnreachableOnce(const QString& serviceName, const QString& why)
{
    static QMutex mutex;
    static QSet<QString> logged;
    {
        QMutexLocker locker(&mutex);
        if (logged.contains(serviceName))
            return;
        logged.insert(serviceName);
    }
    qCWarning(lcServices) << "サンプリングサービスを起動できません:" << serviceName << why;
}

// Frees a message libdbus made, however the function that made it ends.
struct MessageRelease {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using OwnedMessage = std::unique_ptr<DBusMessage, MessageRelease>;

// The call, or none when an argument cannot be sent.
OwnedMessage methodCall(const QString& serviceName, const QString& interface, const QString& method,
                        const QVariantList& arguments)
{
    OwnedMessage call(dbus_message_new_method_call(serviceName.toUtf8().constData(), "/",
                                                   interface.toUtf8().constData(), method.toUtf8().constData()));
    if (!call)
        return nullptr;
    if (!dbus_variants::appendArguments(call.get(), arguments))
        return nullptr;
    return call;
}

QString firstText(DBusMessage* message)
{
    DBusMessageIter arguments;
    if (!dbus_message_iter_init(message, &arguments) || dbus_message_iter_get_arg_type(&arguments) != DBUS_TYPE_STRING)
        return {};
    const char* text = nullptr;
    dbus_message_iter_get_basic(&arguments, &text);
    return QString::fromUtf8(text);
}

// A copy of the call, built once per service, method and arguments: a program asks the same
// few questions every tick, and libdbus spends far more on building a call (checking each name
// and writing each header field) than on copying one.
OwnedMessage cachedMethodCall(const QString& serviceName, const QString& interface, const QString& method,
                              const QVariantList& arguments)
{
    // A handful are asked; any more (none are) would only be built each time once this is full.
    constexpr qsizetype mostKept = 64;
    static QMutex lock;
    static QHash<QString, std::shared_ptr<DBusMessage>> built;
    // No part holds a NUL (methodCall refuses one), so the key names one call only.
    QString key = serviceName + QChar(0) + interface + QChar(0) + method;
    for (const QVariant& argument : arguments) {
        if (argument.typeId() != QMetaType::QString)
            return methodCall(serviceName, interface, method, arguments);
        key += QChar(0) + argument.toString();
    }
    QMutexLocker locker(&lock);
    auto found = built.constFind(key);
    if (found == built.constEnd()) {
        OwnedMessage call = methodCall(serviceName, interface, method, arguments);
        if (!call || built.size() >= mostKept)
            return call;
        found = built.insert(key, std::shared_ptr<DBusMessage>(call.release(), MessageRelease()));
    }
    // The copy has no serial yet; sending it gives it one.
    return OwnedMessage(dbus_message_copy(found->get()));
}

class DBusServiceConnection final : public ServiceConnection,
                                    public std::enable_shared_from_this<DBusServiceConnection> {
public:
    DBusServiceConnection(std::shared_ptr<DBusBusLink> bus, QString serviceName, QString protocol,
                          std::shared_ptr<void> keepAlive)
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
        if (m_state == State::Created)
            m_state = State::Resumed;
    }
    bool isUsable() const override { return m_bus && m_bus->isConnected(); }

    void send(const QString& method, const QVariantList& arguments, std::function<void(const QVariantMap&)> reply,
              std::function<void(const QString&)> failure) override
    {
        const OwnedMessage call =
            m_state == State::Resumed && isUsable() ? cachedMethodCall(m_serviceName, m_interface, method, arguments)
                                                    : nullptr;
        // The call keeps this connection alive until it has been answered or dropped.
        m_serial = call ? m_bus->send(call.get(), [self = shared_from_this()](DBusMessage* answer) {
            self->m_serial = 0;
            self->finished(answer);
        })
                        : 0;
        if (m_serial == 0) {
            // Nothing went out: a connection that was never resumed, one already used or
            // invalidated, no bus, or arguments that cannot be sent. The request fails at
            // once, as a call to a dead peer would.
            releaseHandlers();
            if (failure)
                failure(QStringLiteral("the connection cannot send"));
            return;
        }
        m_state = State::Sent;
        m_reply = std::move(reply);
        m_failure = std::move(failure);
    }

    void invalidate() override
    {
        if (m_state == State::Invalidated)
            return;
        m_state = State::Invalidated;
        dropCall();
        auto handler = std::move(m_invalidated);
        releaseHandlers();
        if (handler)
            handler();
    }

private:
    enum class State { Created, Resumed, Sent, Finished, Invalidated };

    // answer: the reply or error, or nullptr when the bus went away first.
    void finished(DBusMessage* answer)
    {
        if (m_state != State::Sent)
            return;
        m_state = State::Finished;
        // Taken out before any of them runs: a handler may invalidate this connection, which
        // must not destroy the handler while it runs.
        auto reply = std::exchange(m_reply, nullptr);
        auto failure = std::exchange(m_failure, nullptr);
        auto interrupted = std::exchange(m_interrupted, nullptr);
        if (answer && dbus_message_get_type(answer) == DBUS_MESSAGE_TYPE_METHOD_RETURN) {
            const auto dictionary = dbus_variants::messageDictionary(answer);
            if (dictionary && reply)
                reply(*dictionary);
            else if (!dictionary && failure)
                failure(QStringLiteral("the answer is not one dictionary"));
        } else {
            const QString errorName =
                answer ? QString::fromUtf8(dbus_message_get_error_name(answer)) : QStringLiteral(DBUS_ERROR_DISCONNECTED);
            const QString errorMessage = answer ? firstText(answer) : QStringLiteral("the bus has gone");
            switch (outcomeOf(errorName)) {
            case CallOutcome::Interrupted:
                if (interrupted)
                    interrupted();
                break;
            case CallOutcome::Invalidated:
                logUnreachableOnce(m_serviceName, errorName + QStringLiteral(": ") + errorMessage);
                invalidate();
                break;
            case CallOutcome::Failed:
                if (failure)
                    failure(errorName + QStringLiteral(": ") + errorMessage);
                break;
            }
        }
        // The one request is over; what the handlers hold (often this connection) goes.
        releaseHandlers();
    }

    void dropCall()
    {
        // A late answer is discarded when it comes.
        if (m_serial != 0 && m_bus)
            m_bus->forget(std::exchange(m_serial, 0));
    }

    void releaseHandlers()
    {
        m_interrupted = nullptr;
        m_invalidated = nullptr;
        m_reply = nullptr;
        m_failure = nullptr;
    }

    std::shared_ptr<DBusBusLink> m_bus;
    QString m_serviceName;
    QString m_interface;
    std::shared_ptr<void> m_keepAlive;
    State m_state = State::Created;
    quint32 m_serial = 0;
    std::function<void()> m_interrupted;
    std::function<void()> m_invalidated;
    std::function<void(const QVariantMap&)> m_reply;
    std::function<void(const QString&)> m_failure;
};

}  // namespace

void OpenServiceConnections::add(const std::shared_ptr<ServiceConnection>& connection)
{
    // The ended ones go first, so the list holds no more than the connections alive.
    std::erase_if(m_connections, [](const std::weak_ptr<ServiceConnection>& held) { return held.expired(); });
    m_connections.push_back(connection);
}

void OpenServiceConnections::invalidateAll()
{
    // Taken out first: an invalidation handler may open a connection of its own.
    const auto connections = std::exchange(m_connections, {});
    for (const std::weak_ptr<ServiceConnection>& held : connections) {
        if (const auto connection = held.lock())
            connection->invalidate();
    }
}

DBusServiceConnector::DBusServiceConnector(std::shared_ptr<DBusBusLink> bus, std::shared_ptr<void> keepAlive)
    : m_bus(std::move(bus)), m_keepAlive(std::move(keepAlive))
{
}

std::shared_ptr<ServiceConnection> DBusServiceConnector::open(const QString& serviceName, const QString& protocol)
{
    auto connection = std::make_shared<DBusServiceConnection>(m_bus, serviceName, protocol, m_keepAlive);
    m_open.add(connection);
    return connection;
}

void DBusServiceConnector::endServices(const QStringList& serviceNames)
{
    m_open.invalidateAll();
    if (!m_bus || !m_bus->isConnected())
        return;
    std::vector<OwnedMessage> ends;
    std::vector<DBusMessage*> asked;
    for (const QString& name : serviceNames) {
        OwnedMessage end = methodCall(name, dbus_variants::interfaceName(sampling_services::lifetimeProtocol),
                                      sampling_services::endMethod, {});
        if (!end)
            continue;
        dbus_message_set_auto_start(end.get(), false);
        asked.push_back(end.get());
        ends.push_back(std::move(end));
    }
    m_bus->sendAndWaitForAll(asked, endAnswerTimeoutMs);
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
    connector->m_connector = std::make_shared<DBusServiceConnector>(DBusBusLink::connectTo(bus->address()), bus);
    connector->m_bus = std::move(bus);
    return connector;
}

void PrivateBusServiceConnector::endServices(const QStringList& serviceNames)
{
    if (m_ended)
        return;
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

void PrivateBusServiceConnector::restartIfEnded()
{
    if (m_ended)
        return;
    if (m_bus && m_bus->isRunning()) {
        if (m_lasted)
            m_retryDelay = m_firstRetryDelay;
        return;
    }
    if (!m_endLogged) {
        m_endLogged = true;
        qCWarning(lcServices) << "専用のバスが終了しました。次の要求で起動し直します。";
    }
    if (!m_mayStart)
        return;
    // Spaced out while it keeps ending: the next try waits twice as long, up to a minute.
    m_mayStart = false;
    m_nextStart->start(m_retryDelay);
    m_retryDelay = std::min(m_retryDelay * 2, longestRetryDelay);
    std::shared_ptr<PrivateSessionBus> bus = PrivateSessionBus::start(m_activationFolders);
    if (!bus)
        return;
    // The old bus has ended; its folder goes now, not with the last connection that used it.
    if (m_bus)
        m_bus->stop();
    m_connector = std::make_shared<DBusServiceConnector>(DBusBusLink::connectTo(bus->address()), bus);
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
    m_open.add(connection);
    return connection;
}

std::shared_ptr<ServiceConnector> sessionServiceConnector(const QStringList& activationFolders)
{
    QString noSession;
    if (auto session = DBusBusLink::connectToSession(&noSession))
        return std::make_shared<DBusServiceConnector>(std::move(session));
    auto connector = PrivateBusServiceConnector::start(activationFolders, std::chrono::seconds(1));
    if (!connector) {
        qCWarning(lcServices) << "セッションバスがありません。サンプリングサービスは使えません:" << noSession;
        return std::make_shared<DBusServiceConnector>(nullptr);
    }
    qCInfo(lcServices) << "セッションバスがないため、専用のバスを起動しました。";
    return connector;
}

}  // namespace tarvel
