#pragma once

// A loopback listener that answers every request with the same bytes (or never answers,
// drips its answer a byte at a time, or streams it without end), and keeps the requests it
// received.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>

#include <sys/socket.h>

namespace tarvel::test {

class CannedHTTPServer {
public:
    explicit CannedHTTPServer(const QHostAddress& address = QHostAddress::LocalHost)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { received(*socket); });
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket,
                                 [this](qint64 bytes) { m_bytesSent += bytes; });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    ++m_closed;
                    m_pending.remove(socket);
                    socket->deleteLater();
                });
            }
        });
        m_server.listen(address, 0);
    }

    quint16 port() const { return m_server.serverPort(); }
    QString baseURL() const
    {
        return QStringLiteral("http://%1:%2").arg(m_server.serverAddress().toString()).arg(port());
    }

    // Every later request gets these bytes, then the connection is closed.
    void answerWith(QByteArray bytes)
    {
        m_answer = std::move(bytes);
        m_silent = false;
        m_streams = false;
        m_resets = false;
        m_dripInterval = std::chrono::milliseconds(0);
    }
    // An HTTP answer with a JSON body.
    void answerWith(int status, const QByteArray& reason, const QByteArray& body)
    {
        answerWith("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                   + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                   + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
    // Requests are taken and never answered.
    void stayQuiet() { m_silent = true; }
    // Every later request gets these bytes, then the connection is reset rather than closed.
    void resetAfter(QByteArray bytes)
    {
        answerWith(std::move(bytes));
        m_resets = true;
    }
    // Every later request gets `head` at once, then one byte of body per `interval`, never ending.
    void dripAfter(QByteArray head, std::chrono::milliseconds interval)
    {
        answerWith(std::move(head));
        m_dripInterval = interval;
    }

    // Every later request gets `head`, then as much filler as the peer takes, as fast as it
    // takes it, until the peer closes.
    void streamAfter(QByteArray head)
    {
        answerWith(std::move(head));
        m_streams = true;
    }

    const QList<QByteArray>& requests() const { return m_requests; }
    // Bytes of answers the peers have taken from the kernel so far, summed over connections.
    qint64 bytesSent() const { return m_bytesSent; }
    // Connections whose peer has closed.
    int closedConnections() const { return m_closed; }

private:
    void received(QTcpSocket& socket)
    {
        QByteArray& pending = m_pending[&socket];
        pending += socket.readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        m_requests.append(pending);
        m_pending.remove(&socket);
        if (m_silent)
            return;
        socket.write(m_answer);
        if (m_streams) {
            const auto refill = [&socket] {
                static const QByteArray filler(64 * 1024, 'x');
                if (socket.bytesToWrite() < filler.size())
                    socket.write(filler);
            };
            QObject::connect(&socket, &QTcpSocket::bytesWritten, &socket, refill);
            refill();
            return;
        }
        if (m_dripInterval.count() > 0) {
            auto* drip = new QTimer(&socket);
            QObject::connect(drip, &QTimer::timeout, &socket, [&socket] { socket.write("x"); });
            drip->start(m_dripInterval);
            return;
        }
        if (m_resets) {
            // A close with lingering off sends a reset once what was written has left.
            socket.flush();
            socket.waitForBytesWritten(1000);
            const linger off{1, 0};
            ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &off, sizeof off);
            socket.abort();
            return;
        }
        socket.disconnectFromHost();
    }

    QHash<QTcpSocket*, QByteArray> m_pending;
    QList<QByteArray> m_requests;
    QByteArray m_answer;
    bool m_silent = false;
    bool m_streams = false;
    bool m_resets = false;
    qint64 m_bytesSent = 0;
    int m_closed = 0;
    std::chrono::milliseconds m_dripInterval{0};
    QTcpServer m_server;  // last: its connections go first, while what they touch is still there
};

}  // namespace tarvel::test
