#include "platform/linux/DBusServiceListener.h"

#include "platform/Log.h"
#include "platform/SamplingServices.h"
#include "platform/linux/DBusVariants.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <dbus/dbus.h>

#include <cstring>

namespace tarvel {

namespace {

// Enough for an application request and a CPU status scan side by side, with room for a
// few callers at once; idle workers end after a minute.
constexpr int workerCount = 4;
constexpr int workerIdleMs = 60'000;

bool same(const char* text, const QByteArray& expected)
{
    return text && std::strcmp(text, expected.constData()) == 0;
}

}  // namespace

DBusServiceListener::DBusServiceListener(std::shared_ptr<DBusBusLink> bus, QString serviceName, QString protocol,
                                         std::vector<Method> methods)
    : m_bus(std::move(bus)),
      m_serviceName(std::move(serviceName)),
      m_interface(dbus_variants::interfaceName(protocol).toUtf8()),
      m_lifetimeInterface(dbus_variants::interfaceName(sampling_services::lifetimeProtocol).toUtf8()),
      m_endMethod(sampling_services::endMethod.toUtf8()),
      m_methods(std::move(methods))
{
    m_workers.setMaxThreadCount(workerCount);
    m_workers.setExpiryTimeout(workerIdleMs);
}

DBusServiceListener::~DBusServiceListener()
{
    stopListening();
    m_workers.waitForDone();
    // The answers worked out last are still sent, and their calls freed.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

bool DBusServiceListener::listen()
{
    if (!busConnected()) {
        qCWarning(lcServices) << "バスに接続できません:" << m_serviceName;
        return false;
    }
    m_bus->setCallHandler([this](DBusMessage* call) { return handle(call); });
    QString why;
    if (!m_bus->requestName(m_serviceName, &why)) {
        qCWarning(lcServices) << "サービス名を取得できません:" << m_serviceName << why;
        m_bus->setCallHandler(nullptr);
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
    m_bus->releaseName(m_serviceName);
    m_bus->setCallHandler(nullptr);
}

std::shared_ptr<DBusBusLink> DBusServiceListener::starterBus()
{
    QString why;
    auto bus = DBusBusLink::connectToStarter(&why);
    if (!bus)
        qCWarning(lcServices) << "バスに接続できません:" << why;
    return bus;
}

bool DBusServiceListener::handle(DBusMessage* call)
{
    if (!same(dbus_message_get_path(call), QByteArrayLiteral("/")))
        return false;
    const char* interface = dbus_message_get_interface(call);
    const char* member = dbus_message_get_member(call);
    const char* signature = dbus_message_get_signature(call);
    if (same(interface, m_lifetimeInterface) && same(member, m_endMethod) && signature && !*signature) {
        reply(call, {});
        emit endRequested();
        return true;
    }
    if (interface && !same(interface, m_interface))
        return false;
    for (const Method& method : m_methods) {
        if (!same(member, method.name.toUtf8()))
            continue;
        if (!same(signature, method.argumentSignature.toUtf8())) {
            const QByteArray text = QStringLiteral("%1 takes (%2)").arg(method.name, method.argumentSignature).toUtf8();
            if (DBusMessage* error = dbus_message_new_error(call, DBUS_ERROR_INVALID_ARGS, text.constData())) {
                m_bus->sendAlone(error);
                dbus_message_unref(error);
            }
            return true;
        }
        m_answering.ref();
        emit called();
        dbus_message_ref(call);
        m_workers.start([this, answer = method.answer, call, arguments = dbus_variants::messageArguments(call)] {
            const QVariantMap dictionary = answer(arguments);
            // Sent from the listener's thread, which alone drives the connection.
            QMetaObject::invokeMethod(
                this,
                [this, call, dictionary] {
                    reply(call, dictionary);
                    dbus_message_unref(call);
                    m_answering.deref();
                },
                Qt::QueuedConnection);
        });
        return true;
    }
    return false;
}

void DBusServiceListener::reply(DBusMessage* call, const QVariantMap& dictionary)
{
    if (dbus_message_get_no_reply(call))
        return;
    if (DBusMessage* answer = replyMessage(call, dictionary)) {
        m_bus->sendAlone(answer);
        dbus_message_unref(answer);
    } else if (DBusMessage* error =
                   dbus_message_new_error(call, DBUS_ERROR_FAILED, "the answer cannot be sent over D-Bus")) {
        m_bus->sendAlone(error);
        dbus_message_unref(error);
    }
}

DBusMessage* DBusServiceListener::replyMessage(DBusMessage* call, const QVariantMap& dictionary)
{
    // A handful of questions are asked; any more would only be written each time.
    constexpr qsizetype mostKept = 64;
    QString question = QString::fromUtf8(dbus_message_get_member(call));
    for (const QVariant& argument : dbus_variants::messageArguments(call))
        question += QChar(0) + argument.toString();
    auto written = m_written.find(question);
    if (written == m_written.end() || written->dictionary != dictionary) {
        DBusMessage* blank = dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN);
        if (!blank)
            return nullptr;
        std::shared_ptr<DBusMessage> reply(blank, &dbus_message_unref);
        // As libdbus marks every reply it makes.
        dbus_message_set_no_reply(blank, true);
        if (!dbus_variants::appendDictionary(blank, dictionary))
            return nullptr;
        if (written == m_written.end() && m_written.size() >= mostKept)
            m_written.clear();
        written = m_written.insert(question, Written{dictionary, std::move(reply)});
    }
    DBusMessage* answer = dbus_message_copy(written->reply.get());
    if (!answer)
        return nullptr;
    const char* caller = dbus_message_get_sender(call);
    if (!dbus_message_set_reply_serial(answer, dbus_message_get_serial(call)) ||
        (caller && !dbus_message_set_destination(answer, caller))) {
        dbus_message_unref(answer);
        return nullptr;
    }
    return answer;
}

}  // namespace tarvel
