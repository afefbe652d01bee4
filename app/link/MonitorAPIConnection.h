#pragma once

#include "platform/OneShotTimer.h"

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QTcpSocket;

namespace tarvel {

class SocketDuplicate;

// One accepted connection of the parent's API: one receive, one answer, then closed.
// Deletes itself once the socket is closed, whoever closed it.
class MonitorAPIConnection : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumRequestBytes = 32768;
    // How long a peer may take to deliver its request, and then to take each part of
    // its answer, unless the server is configured otherwise.
    static constexpr std::chrono::milliseconds defaultRequestTimeout{10000};
    // How long an answered connection waits for its peer to close before closing itself.
    static constexpr std::chrono::milliseconds lingerTime{2000};

    // The connection's life; each state has at most one deadline running.
    enum class State {
        waitingForRequest,  // request deadline (once receiveRequest is called)
        answering,          // the answer is being written; the peer must keep taking it
        draining,           // answer sent, sending side shut; peer's bytes discarded until linger ends
        closed,             // socket closed; the object is about to be deleted
    };

    // Takes ownership of the socket. timers: none for real timers.
    MonitorAPIConnection(QTcpSocket* socket, QObject* parent, const OneShotTimerFactory& timers = {});
    ~MonitorAPIConnection() override;

    QTcpSocket& socket() { return *m_socket; }
    State state() const { return m_state; }

    // Waits for the request's one receive (at most maximumRequestBytes; whatever it
    // holds is the whole request), sends respond(bytes) and closes. A peer that has
    // delivered nothing within `timeout`, or that then takes nothing of its answer for
    // that long, is closed without (the rest of) an answer. A peer that shuts its sending
    // side without a byte is answered as an empty request.
    void receiveRequest(std::chrono::milliseconds timeout, std::function<QByteArray(const QByteArray&)> respond);
    // Sends the bytes and closes: nothing more is read until they are written (a peer may
    // have closed its sending side already); then the sending side is shut and whatever
    // the peer still sends is discarded until it closes, so that unread bytes never turn
    // the close into a reset that would destroy the answer on its way.
    void sendAndClose(const QByteArray& response);
    // Closes at once; nothing more is sent.
    void closeWithoutAnswer();

    bool isAwaitingRequest() const { return m_state == State::waitingForRequest; }

signals:
    // The connection has sent its answer or is gone: it no longer holds a place.
    void closed();

private:
    void receive();
    void answerProgressed();
    void startDraining();
    void deadlinePassed();
    void finish();

    QTcpSocket* m_socket;
    State m_state = State::waitingForRequest;
    std::unique_ptr<OneShotTimer> m_deadline;  // the current state's deadline
    std::chrono::milliseconds m_timeout = defaultRequestTimeout;
    std::function<QByteArray(const QByteArray&)> m_respond;
    // Kept while the request is awaited, for the answer to a peer that half-closes empty.
    std::unique_ptr<SocketDuplicate> m_awaitingPeer;
};

}  // namespace tarvel
