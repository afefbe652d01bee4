#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

struct DBusConnection;
struct DBusMessage;

namespace tarvel {

// A connection of its own to a D-Bus bus, through libdbus, driven by the event loop of the
// thread that opens it: its socket is watched there, and every message is read and handed over
// there, with no thread in between. Each call goes out as a plain message and its answer is
// found by serial, so a call costs no pending-call bookkeeping (libdbus would build a "no
// reply" error message for each). A call's time limit is its caller's; the bus itself answers
// for a callee that leaves without replying. Calls to this side go to one handler.
class DBusBusLink final : public std::enable_shared_from_this<DBusBusLink> {
public:
    // The answer to a call: a method return or an error message, or nullptr when the
    // connection ended first. Valid only while the handler runs.
    using Answer = std::function<void(DBusMessage* answer)>;

    // None when there is no such bus; `error` then says why.
    static std::shared_ptr<DBusBusLink> connectToSession(QString* error = nullptr);
    static std::shared_ptr<DBusBusLink> connectTo(const QString& address, QString* error = nullptr);
    // The bus that started this process by activation, else the session bus.
    static std::shared_ptr<DBusBusLink> connectToStarter(QString* error = nullptr);
    ~DBusBusLink();
    DBusBusLink(const DBusBusLink&) = delete;
    DBusBusLink& operator=(const DBusBusLink&) = delete;

    bool isConnected() const;

    // Sends `call` (a method call, not yet sent) and hands its answer to `answer` once, later,
    // from the event loop. The serial to forget it by; 0 when it could not go out, and then
    // `answer` is never called.
    quint32 send(DBusMessage* call, Answer answer);
    // The answer to the call `serial` is dropped when it comes.
    void forget(quint32 serial);
    // Sends a message that has no answer (a reply, an error); false when it cannot go out.
    bool sendAlone(DBusMessage* message);

    // Every method call that comes goes to `handler`, which answers it and returns true, or
    // returns false and leaves the answer (an unknown method) to libdbus.
    void setCallHandler(std::function<bool(DBusMessage* call)> handler) { m_callHandler = std::move(handler); }
    // Takes the bus name, unless another connection has it; false (with why) when not taken.
    bool requestName(const QString& name, QString* error = nullptr);
    void releaseName(const QString& name);

    // Sends each call and waits, for `timeoutMs` at most, until all have been answered.
    void sendAndWaitForAll(const std::vector<DBusMessage*>& calls, int timeoutMs);

private:
    explicit DBusBusLink(DBusConnection* connection);
    static std::shared_ptr<DBusBusLink> adopt(DBusConnection* connection);

    void dispatchAll();
    void scheduleDispatch();
    // Called by libdbus for each message it dispatches; true when it was an answer of ours.
    bool take(DBusMessage* message);

    DBusConnection* m_connection;
    // Parent of the socket notifiers and timers libdbus asks for; also the context of the
    // queued dispatches, which end with it.
    QObject m_context;
    bool m_dispatchQueued = false;
    std::unordered_map<quint32, Answer> m_waiting;
    std::function<bool(DBusMessage*)> m_callHandler;

    friend struct DBusBusLinkCallbacks;
};

}  // namespace tarvel
