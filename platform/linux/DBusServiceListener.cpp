/*
 * Serves a sampling service's methods on D-Bus: a message reaches one virtual object, is matched
 * by name and signature against a fixed table, and is answered by a small thread pool that sends
 * the reply itself. Nothing is received until listen() has succeeded. The bus's thread only sorts
 * messages and emits signals, while a shared counter tells whether answers are still outstanding.
 */
#include "platform/linux/DBusServiceListener.h"

#include "platform/Log.h"
#include "platform/SamplingServices.h"
#include "platform/linux/DBusVariants.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace tarvel {

namespace {

// Enough for an application request and a CPU status scan side by side, with room for a
// few callers at once; idle workers end after a minute.
constexpr int workerCount = 4;
constexpr int workerIdleMs = 60'000;

}  // namespace

DBusServiceListener::DBusServiceListener(QDBusConnection bus, QString serviceName, QString protocol,
                                         std::vector<Method> methods)
    : m_bus(std::move(bus)),
      m_serviceName(std::move(serviceName)),
      m_interface(dbus_variants::interfaceName(protocol)),
      m_lifetimeInterface(dbus_variants::interfaceName(sampling_services::lifetimeProtocol)),
      m_methods(std::move(methods))
{
    // With four answers in progress a fifth call waits in the pool's queue, while its caller's
    // timeout is already running.
    m_workers.setMaxThreadCount(workerCount);
    m_workers.setExpiryTimeout(workerIdleMs);
}

DBusServiceListener::~DBusServiceListener()
{
    // New calls are shut out before the wait. The wait is needed because the workers use this
    // object's counter.
    stopListening();
    m_workers.waitForDone();
}

bool DBusServiceListener::listen()
{
    if (!m_bus.isConnected()) {
        qCWarning(lcServices) << "バスに接続できません:" << m_serviceName << m_bus.lastError().message();
        return false;
    }
    // The object comes before the name: as soon as the name is owned, calls held back by the bus
    // may arrive and must find it.
    if (!m_bus.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SingleNode)) {
        qCWarning(lcServices) << "オブジェクトを登録できません:" << m_serviceName << m_bus.lastError().message();
        return false;
    }
    if (!m_bus.registerService(m_serviceName)) {
        qCWarning(lcServices) << "サービス名を取得できません:" << m_serviceName << m_bus.lastError().message();
        // Undone here because m_listening is still false, so stopListening() would skip it.
        m_bus.unregisterObject(QStringLiteral("/"));
        return false;
    }
    m_listening = true;
    return true;
}

void DBusServiceListener::stopListening()
{
    if (!m_listening)
        return;
    m_listening = false;
    m_bus.unregisterService(m_serviceName);
    m_bus.unregisterObject(QStringLiteral("/"));
}

QDBusConnection DBusServiceListener::starterBus()
{
    // The bus daemon sets this variable for the services it starts.
    const QString starter = qEnvironmentVariable("DBUS_STARTER_ADDRESS");
    if (starter.isEmpty())
        return QDBusConnection::sessionBus();
    return QDBusConnection::connectToBus(starter, QStringLiteral("tarvel-starter-bus"));
}

QString DBusServiceListener::introspect(const QString&) const
{
    QString xml = QStringLiteral("  <interface name=\"%1\">\n").arg(m_interface);
    for (const Method& method : m_methods) {
        xml += QStringLiteral("    <method name=\"%1\">\n").arg(method.name);
        // Writes one argument per character, so "su" gives two. Signatures in the table must
        // therefore consist of single-character types.
        for (QChar type : method.argumentSignature)
            xml += QStringLiteral("      <arg type=\"%1\" direction=\"in\"/>\n").arg(type);
        xml += QStringLiteral("      <arg type=\"a{sv}\" direction=\"out\"/>\n    </method>\n");
    }
    xml += QStringLiteral("  </interface>\n");
    xml += QStringLiteral("  <interface name=\"%1\">\n    <method name=\"%2\">\n"
                          "      <arg type=\"a{sv}\" direction=\"out\"/>\n    </method>\n  </interface>\n")
               .arg(m_lifetimeInterface, sampling_services::endMethod);
    return xml;
}

bool DBusServiceListener::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    if (message.interface() == m_lifetimeInterface && message.member() == sampling_services::endMethod &&
        message.signature().isEmpty()) {
        // Answered before the signal, since its receiver may end the process.
        connection.send(message.createReply(QVariant(QVariantMap())));
        emit endRequested();
        return true;
    }
    // D-Bus lets a caller leave the interface out; such a call is matched by method name alone.
    if (!message.interface().isEmpty() && message.interface() != m_interface)
        return false;
    for (const Method& method : m_methods) {
        if (method.name != message.member())
            continue;
        if (message.signature() != method.argumentSignature) {
            connection.send(message.createErrorReply(
                QDBusError::InvalidArgs, QStringLiteral("%1 takes (%2)").arg(method.name, method.argumentSignature)));
            return true;
        }
        const Answer answer = method.answer;
        // Raised before called() is emitted and before the work is queued, so isAnswering() is
        // already true for a receiver of the signal and for calls still waiting for a worker.
        m_answering.ref();
        emit called();
        m_workers.start([this, answer, message, connection] {
            const QVariantMap dictionary = answer(message.arguments());
            if (message.isReplyRequired())
                QDBusConnection(connection).send(message.createReply(QVariant(dictionary)));
            // Lowered only after the reply has been handed to the connection.
            m_answering.deref();
        });
        return true;
    }
    return false;
}

}  // namespace tarvel

// Compiled with this file rather than with the folder's other meta-objects, so that an
// executable using another class of the folder (a service) links neither this code nor its libraries.
#include "moc_DBusServiceListener.cpp"
