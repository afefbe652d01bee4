/*
 * Joins a private libdbus connection to Qt's event loop. libdbus asks for watches and timeouts
 * through the callbacks here, which turn them into socket notifiers and timers; when one fires,
 * libdbus does its input or output and the queued messages are dispatched. Each dispatched message
 * passes through the filter to take(), which matches answers to waiting calls by serial, hands
 * method calls to the handler and ends all waits on disconnection. The callbacks hold a bare
 * pointer to the link, so the destructor unhooks them before the link goes.
 */
#include "platform/linux/DBusBusLink.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

#include <dbus/dbus.h>

#include <utility>

namespace tarvel {

namespace {

// Gives "message (name)". Either field may be null in a DBusError, and an empty text then stands
// in for it.
QString errorText(const DBusError& error)
{
    return QString::fromUtf8(error.message ? error.message : "") + QStringLiteral(" (") +
           QString::fromUtf8(error.name ? error.name : "") + QStringLiteral(")");
}

// The notifiers of one libdbus watch: one per direction it asks for.
struct WatchNotifiers {
    // The struct hangs on the watch as its data, from addWatch to removeWatch. The notifiers
    // belong to the link's m_context; a null one means that direction was not asked for.
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

// Silences the object at once and deletes it later. Deleting it here could destroy a notifier or
// timer whose signal is still being delivered; leaving it active could let it fire again for a
// watch or timeout libdbus has already dropped.
void retire(QObject* object)
{
    // libdbus may take a watch or timeout back from inside its own handler.
    if (auto* notifier = qobject_cast<QSocketNotifier*>(object))
        notifier->setEnabled(false);
    else if (auto* timer = qobject_cast<QTimer*>(object))
        timer->stop();
    object->deleteLater();
}

}  // namespace

struct DBusBusLinkCallbacks {
    // Copies libdbus's enabled state to the notifiers. The watch must already carry its
    // WatchNotifiers, since the data is used unchecked.
    static void syncWatch(DBusWatch* watch)
    {
        auto* notifiers = static_cast<WatchNotifiers*>(dbus_watch_get_data(watch));
        const bool enabled = dbus_watch_get_enabled(watch);
        if (notifiers->read)
            notifiers->read->setEnabled(enabled);
        if (notifiers->write)
            notifiers->write->setEnabled(enabled);
    }

    static dbus_bool_t addWatch(DBusWatch* watch, void* data)
    {
        auto* link = static_cast<DBusBusLink*>(data);
        const int fd = dbus_watch_get_unix_fd(watch);
        const unsigned flags = dbus_watch_get_flags(watch);
        auto* notifiers = new WatchNotifiers;
        const auto make = [&](QSocketNotifier::Type type, unsigned condition) {
            auto* notifier = new QSocketNotifier(fd, type, &link->m_context);
            QObject::connect(notifier, &QSocketNotifier::activated, &link->m_context, [link, watch, condition] {
                // An answer run by the dispatch below may release the last outside reference to
                // the link. This one keeps it alive until the dispatch has returned.
                const auto keep = link->shared_from_this();
                dbus_watch_handle(watch, condition);
                link->dispatchAll();
            });
            return notifier;
        };
        if (flags & DBUS_WATCH_READABLE)
            notifiers->read = make(QSocketNotifier::Read, DBUS_WATCH_READABLE);
        if (flags & DBUS_WATCH_WRITABLE)
            notifiers->write = make(QSocketNotifier::Write, DBUS_WATCH_WRITABLE);
        // Has to precede syncWatch, which reads the notifiers back from the watch. A new
        // QSocketNotifier starts enabled, so the sync also switches off those libdbus does not
        // want yet. No free function is given because removeWatch does the releasing.
        dbus_watch_set_data(watch, notifiers, nullptr);
        syncWatch(watch);
        return true;
    }

    static void removeWatch(DBusWatch* watch, void*)
    {
        auto* notifiers = static_cast<WatchNotifiers*>(dbus_watch_get_data(watch));
        if (!notifiers)
            return;
        // Cleared first, so that a later toggle or a second removal finds null and does nothing.
        dbus_watch_set_data(watch, nullptr, nullptr);
        if (notifiers->read)
            retire(notifiers->read);
        if (notifiers->write)
            retire(notifiers->write);
        delete notifiers;
    }

    static void toggleWatch(DBusWatch* watch, void*)
    {
        if (dbus_watch_get_data(watch))
            syncWatch(watch);
    }

    // The timer is left repeating, because a libdbus timeout keeps firing at its interval until it
    // is disabled or removed. Starting a running timer restarts it with the current interval.
    static void syncTimeout(DBusTimeout* timeout)
    {
        auto* timer = static_cast<QTimer*>(dbus_timeout_get_data(timeout));
        if (dbus_timeout_get_enabled(timeout))
            timer->start(dbus_timeout_get_interval(timeout));
        else
            timer->stop();
    }

    static dbus_bool_t addTimeout(DBusTimeout* timeout, void* data)
    {
        auto* link = static_cast<DBusBusLink*>(data);
        auto* timer = new QTimer(&link->m_context);
        QObject::connect(timer, &QTimer::timeout, &link->m_context, [link, timeout] {
            const auto keep = link->shared_from_this();
            dbus_timeout_handle(timeout);
            link->dispatchAll();
        });
        dbus_timeout_set_data(timeout, timer, nullptr);
        syncTimeout(timeout);
        return true;
    }

    static void removeTimeout(DBusTimeout* timeout, void*)
    {
        if (auto* timer = static_cast<QTimer*>(dbus_timeout_get_data(timeout))) {
            dbus_timeout_set_data(timeout, nullptr, nullptr);
            retire(timer);
        }
    }

    static void toggleTimeout(DBusTimeout* timeout, void*)
    {
        if (dbus_timeout_get_data(timeout))
            syncTimeout(timeout);
    }

    static void dispatchStatusChanged(DBusConnection*, DBusDispatchStatus status, void* data)
    {
        // Called from inside libdbus: the dispatch itself waits for the event loop.
        if (status == DBUS_DISPATCH_DATA_REMAINS)
            static_cast<DBusBusLink*>(data)->scheduleDispatch();
    }

    // HANDLED ends libdbus's processing of the message. NOT_YET_HANDLED lets it go on, and for a
    // method call nobody takes it then sends the "unknown method" error itself.
    static DBusHandlerResult filter(DBusConnection*, DBusMessage* message, void* data)
    {
        return static_cast<DBusBusLink*>(data)->take(message) ? DBUS_HANDLER_RESULT_HANDLED
                                                               : DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
};

// Opens a private connection, not the one libdbus shares within a process, because the link
// installs its own callbacks on it and closes it in the end. The bus registration is part of this
// call, unlike in connectTo().
std::shared_ptr<DBusBusLink> DBusBusLink::connectToSession(QString* error)
{
    dbus_threads_init_default();
    DBusError failure;
    dbus_error_init(&failure);
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SESSION, &failure);
    if (!connection) {
        if (error)
            *error = errorText(failure);
        dbus_error_free(&failure);
        return nullptr;
    }
    return adopt(connection);
}

std::shared_ptr<DBusBusLink> DBusBusLink::connectTo(const QString& address, QString* error)
{
    dbus_threads_init_default();
    DBusError failure;
    dbus_error_init(&failure);
    DBusConnection* connection = dbus_connection_open_private(address.toUtf8().constData(), &failure);
    // An address only opens a socket; registering is what gives the connection its name on the
    // bus. If that fails, the private connection must be closed before its last reference is
    // dropped, and the null then leads into the same error path as a failed open.
    if (connection && !dbus_bus_register(connection, &failure)) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        connection = nullptr;
    }
    if (!connection) {
        if (error)
            *error = errorText(failure);
        dbus_error_free(&failure);
        return nullptr;
    }
    return adopt(connection);
}

// Only an unset or empty variable leads to the session bus. If an address is given but cannot be
// reached, the call fails without trying another bus.
std::shared_ptr<DBusBusLink> DBusBusLink::connectToStarter(QString* error)
{
    const QString starter = qEnvironmentVariable("DBUS_STARTER_ADDRESS");
    return starter.isEmpty() ? connectToSession(error) : connectTo(starter, error);
}

// Takes over the caller's reference to the connection. The callbacks get a raw pointer, since a
// shared one would make the link keep itself alive. The link exists before the watch functions are
// set because libdbus calls addWatch at once for the watches it already has, and that needs
// m_context.
std::shared_ptr<DBusBusLink> DBusBusLink::adopt(DBusConnection* connection)
{
    // A bus that goes away ends this connection, not the program.
    dbus_connection_set_exit_on_disconnect(connection, false);
    std::shared_ptr<DBusBusLink> link(new DBusBusLink(connection));
    DBusBusLink* raw = link.get();
    dbus_connection_add_filter(connection, &DBusBusLinkCallbacks::filter, raw, nullptr);
    dbus_connection_set_dispatch_status_function(connection, &DBusBusLinkCallbacks::dispatchStatusChanged, raw,
                                                 nullptr);
    const bool watched =
        dbus_connection_set_watch_functions(connection, &DBusBusLinkCallbacks::addWatch,
                                            &DBusBusLinkCallbacks::removeWatch, &DBusBusLinkCallbacks::toggleWatch,
                                            raw, nullptr) &&
        dbus_connection_set_timeout_functions(connection, &DBusBusLinkCallbacks::addTimeout,
                                              &DBusBusLinkCallbacks::removeTimeout,
                                              &DBusBusLinkCallbacks::toggleTimeout, raw, nullptr);
    // Returning drops the only reference, so the destructor closes the connection.
    if (!watched)
        return nullptr;
    // Whatever came in while the bus was being joined (the name it gave us) is read now.
    raw->scheduleDispatch();
    return link;
}

DBusBusLink::DBusBusLink(DBusConnection* connection) : m_connection(connection) {}

// The order matters. The filter and the status function go first, so closing brings no message or
// dispatch request back to a dying link. The watch and timeout functions stay through the close,
// so that libdbus can return its watches and timeouts through the remove callbacks, which still
// find m_context. Setting them to null then hands back whatever is left, and the last unref
// follows the close, as libdbus demands for a private connection.
DBusBusLink::~DBusBusLink()
{
    // Waiting callers are not told: whoever held them held this connection too, and is gone.
    m_waiting.clear();
    dbus_connection_remove_filter(m_connection, &DBusBusLinkCallbacks::filter, this);
    dbus_connection_set_dispatch_status_function(m_connection, nullptr, nullptr, nullptr);
    dbus_connection_close(m_connection);
    dbus_connection_set_watch_functions(m_connection, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_set_timeout_functions(m_connection, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_unref(m_connection);
}

bool DBusBusLink::isConnected() const
{
    return dbus_connection_get_is_connected(m_connection);
}

// Records the answer under the serial libdbus gives the message. Storing it after sending loses
// nothing, as answers are handed over only by a later dispatch. The connection is checked first
// because a call stored after the disconnection was dispatched would wait forever. Zero is never a
// valid serial, so it can stand for failure. libdbus takes its own reference to the message; the
// caller keeps and releases its own.
quint32 DBusBusLink::send(DBusMessage* call, Answer answer)
{
    if (!isConnected())
        return 0;
    dbus_uint32_t serial = 0;
    if (!dbus_connection_send(m_connection, call, &serial) || serial == 0)
        return 0;
    m_waiting.emplace(serial, std::move(answer));
    return serial;
}

bool DBusBusLink::sendAlone(DBusMessage* message)
{
    return isConnected() && dbus_connection_send(m_connection, message, nullptr);
}

// Blocks until the bus replies. Without queueing, a name held elsewhere is refused at once and
// does not fall to this connection later; asking again for a name already held succeeds. Refusal
// is a normal reply that leaves the DBusError unset, hence the separate text for it.
bool DBusBusLink::requestName(const QString& name, QString* error)
{
    DBusError failure;
    dbus_error_init(&failure);
    const int result =
        dbus_bus_request_name(m_connection, name.toUtf8().constData(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &failure);
    if (result == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER || result == DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER)
        return true;
    if (error)
        *error = dbus_error_is_set(&failure) ? errorText(failure) : QStringLiteral("the name has another owner");
    dbus_error_free(&failure);
    return false;
}

void DBusBusLink::releaseName(const QString& name)
{
    if (isConnected())
        dbus_bus_release_name(m_connection, name.toUtf8().constData(), nullptr);
}

// Also destroys the stored handler and whatever it captured. An answer arriving later finds no
// entry and take() declines it. An unknown or already answered serial changes nothing.
void DBusBusLink::forget(quint32 serial)
{
    m_waiting.erase(serial);
}

// Uses libdbus's pending calls in place of m_waiting, so these answers do not reach take(), and
// their contents are dropped. It blocks the calling thread. Calls that could not be sent are
// skipped without notice.
void DBusBusLink::sendAndWaitForAll(const std::vector<DBusMessage*>& calls, int timeoutMs)
{
    std::vector<DBusPendingCall*> pending;
    for (DBusMessage* call : calls) {
        DBusPendingCall* one = nullptr;
        // On a closed connection libdbus can report success and still leave the pending call null,
        // so both are tested.
        if (dbus_connection_send_with_reply(m_connection, call, &one, timeoutMs) && one)
            pending.push_back(one);
    }
    // All are on their way at once, so the wait is that of the slowest, not the sum.
    for (DBusPendingCall* one : pending) {
        dbus_pending_call_block(one);
        dbus_pending_call_unref(one);
    }
}

// Merges requests: however many status changes arrive before the event loop runs, one dispatch is
// queued. Using m_context as the receiver discards that dispatch if the link is destroyed first.
void DBusBusLink::scheduleDispatch()
{
    if (m_dispatchQueued)
        return;
    m_dispatchQueued = true;
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            // Reset before dispatching, so that a status change during the dispatch can queue the
            // next one.
            m_dispatchQueued = false;
            const auto keep = shared_from_this();
            dispatchAll();
        },
        Qt::QueuedConnection);
}

// Each call dispatches at most one message, hence the loop. Handlers run inside it and may release
// the link, so the caller has to hold a reference until it returns.
void DBusBusLink::dispatchAll()
{
    while (dbus_connection_dispatch(m_connection) == DBUS_DISPATCH_DATA_REMAINS) {
    }
}

bool DBusBusLink::take(DBusMessage* message)
{
    const int type = dbus_message_get_type(message);
    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) {
        // An answer names the serial of its call: if send() returned 7, the reply carries reply
        // serial 7 and finds entry 7.
        const auto waiting = m_waiting.find(dbus_message_get_reply_serial(message));
        if (waiting == m_waiting.end())
            return false;  // given up on, or not ours
        // Moved out and erased before it runs, because the handler may call send() or forget(),
        // which change the map and could invalidate the iterator. It also ensures that the handler
        // runs once.
        Answer answer = std::move(waiting->second);
        m_waiting.erase(waiting);
        if (answer)
            answer(message);
        return true;
    }
    if (type == DBUS_MESSAGE_TYPE_METHOD_CALL) {
        // A copy: the handler may set another (stop listening) while it runs.
        const auto handler = m_callHandler;
        return handler && handler(message);
    }
    // libdbus creates this signal locally when the connection ends and queues it behind the
    // messages already received, so answers that did arrive are delivered before the remaining
    // callers get null.
    if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
        // Taken out first: a caller told may send again, and that fails now.
        auto waiting = std::exchange(m_waiting, {});
        for (auto& [serial, answer] : waiting) {
            if (answer)
                answer(nullptr);
        }
        return true;
    }
    return false;
}

}  // namespace tarvel
