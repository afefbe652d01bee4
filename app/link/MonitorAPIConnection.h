#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class QTcpSocket;

namespace tarvel {

// One accepted connection of the parent's API: one receive, one answer, then closed.
// Deletes itself once closed, whoever closed it.
class MonitorAPIConnection : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumRequestBytes = 32768;

    // Takes ownership of the socket.
    MonitorAPIConnection(QTcpSocket* socket, QObject* parent);

    QTcpSocket& socket() { return *m_socket; }

    // Waits for the request's one receive (at most maximumRequestBytes; whatever it
    // holds is the whole request), sends respond(bytes) and closes. A peer that has
    // delivered nothing within `timeout` is closed without an answer.
    void receiveRequest(std::chrono::milliseconds timeout, std::function<QByteArray(const QByteArray&)> respond);
    // Sends the bytes, then closes once they are written (or the peer is gone).
    void sendAndClose(const QByteArray& response);
    // Closes at once; nothing more is sent.
    void closeWithoutAnswer();

    bool isAwaitingRequest() const { return bool(m_respond); }

signals:
    void closed();

private:
    void receive();
    void finish();

    QTcpSocket* m_socket;
    QTimer m_requestTimer;
    std::function<QByteArray(const QByteArray&)> m_respond;
    bool m_finished = false;
};

}  // namespace tarvel
