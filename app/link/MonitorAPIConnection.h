#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class QTcpSocket;

namespace tarvel {

// One accepted connection of the parent's API: one receive, one answer, then closed.
// Deletes itself once the socket is closed, whoever closed it.
class MonitorAPIConnection : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumRequestBytes = 32768;
    // How long an answered connection waits for its peer to close before closing itself.
    static constexpr std::chrono::milliseconds lingerTime{2000};

    // Takes ownership of the socket.
    MonitorAPIConnection(QTcpSocket* socket, QObject* parent);

    QTcpSocket& socket() { return *m_socket; }

    // Waits for the request's one receive (at most maximumRequestBytes; whatever it
    // holds is the whole request), sends respond(bytes) and closes. A peer that has
    // delivered nothing within `timeout`, or that then takes nothing of its answer for
    // that long, is closed without (the rest of) an answer.
    void receiveRequest(std::chrono::milliseconds timeout, std::function<QByteArray(const QByteArray&)> respond);
    // Sends the bytes and closes: nothing more is read until they are written (a peer may
    // have closed its sending side already); then the sending side is shut and whatever
    // the peer still sends is discarded until it closes, so that unread bytes never turn
    // the close into a reset that would destroy the answer on its way.
    void sendAndClose(const QByteArray& response);
    // Closes at once; nothing more is sent.
    void closeWithoutAnswer();

    bool isAwaitingRequest() const { return bool(m_respond); }

signals:
    // The connection has sent its answer or is gone: it no longer holds a place.
    void closed();

private:
    void receive();
    void answerProgressed();
    void shutDownSending();
    void closeAfterLinger();
    void announceClosed();
    void finish();

    QTcpSocket* m_socket;
    QTimer m_timer;  // the request timeout, then the answer's progress, then the linger time
    std::chrono::milliseconds m_progressTimeout{10000};
    std::function<QByteArray(const QByteArray&)> m_respond;
    bool m_answered = false;
    bool m_announcedClosed = false;
    bool m_finished = false;
};

}  // namespace tarvel
