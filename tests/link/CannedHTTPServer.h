#pragma once

// A loopback listener that answers every request with the same bytes (or never answers,
// or drips its answer a byte at a time), and keeps the requests it received.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>

namespace tarvel::test {

class CannedHTTPServer {
public:
    explicit CannedHTTPServer(const QHostAddress& address = QHostAddress::LocalHost)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { received(*socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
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
    // Every later request gets `head` at once, then one byte of body per `interval`, never ending.
    void dripAfter(QByteArray head, std::chrono::milliseconds interval)
    {
        answerWith(std::move(head));
        m_dripInterval = interval;
    }

    const QList<QByteArray>& requests() const { return m_requests; }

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
        if (m_dripInterval.count() > 0) {
            auto* drip = new QTimer(&socket);
            QObject::connect(drip, &QTimer::timeout, &socket, [&socket] { socket.write("x"); });
            drip->start(m_dripInterval);
            return;
        }
        socket.disconnectFromHost();
    }

    QHash<QTcpSocket*, QByteArray> m_pending;
    QList<QByteArray> m_requests;
    QByteArray m_answer;
    bool m_silent = false;
    std::chrono::milliseconds m_dripInterval{0};
    QTcpServer m_server;  // last: its connections go first, while what they touch is still there
};

}  // namespace tarvel::test
