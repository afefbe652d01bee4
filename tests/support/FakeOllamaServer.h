#pragma once

// A small real HTTP server on a loopback port that answers every request with one prepared
// reply, or not at all, or drips it, or streams it without end, and counts what it was asked.

#include <QFile>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <chrono>

#include <memory>
#include <map>

namespace tarvel::test {

class FakeOllamaServer : public QObject {
public:
    FakeOllamaServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { readRequest(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, [this] { ++closedConnections; });
            }
        });
    }

    bool isListening() const { return m_server.isListening(); }
    QUrl baseURL() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
    }

    // Answers with the contents of a file and a status.
    void serveFile(const QString& path, int status = 200)
    {
        QFile file(path);
        body = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing fixture");
        this->status = status;
        silent = false;
    }

    int status = 200;
    QByteArray body;
    bool silent = false;  // takes the request and never answers
    // When not empty, sent as it is in place of an answer made of status and body.
    QByteArray rawAnswer;
    // When set, after the answer one more byte is sent at this interval, never ending.
    std::chrono::milliseconds drip{0};

    // When set, the answer goes on with filler for as long as the peer takes it.
    bool streams = false;

    int requestCount = 0;
    // Connections closed by the peer, and the bytes of filler handed to the kernel in all.
    int closedConnections = 0;
    qint64 streamedBytes = 0;
    QByteArray lastRequestLine;

private:
    void readRequest(QTcpSocket* socket)
    {
        QByteArray& pending = m_pending[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        ++requestCount;
        lastRequestLine = pending.left(pending.indexOf("\r\n"));
        pending.clear();
        if (silent)
            return;
        if (!rawAnswer.isEmpty())
            socket->write(rawAnswer);
        else
            socket->write("HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: application/json\r\n"
                          "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        if (streams) {
            const auto refill = [this, socket] {
                static const QByteArray filler(64 * 1024, ' ');
                if (socket->bytesToWrite() < filler.size()) {
                    socket->write(filler);
                    streamedBytes += filler.size();
                }
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, refill);
            refill();
            return;
        }
        if (drip.count() > 0) {
            auto* timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket] { socket->write("1"); });
            timer->start(drip);
            return;
        }
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    std::map<QTcpSocket*, QByteArray> m_pending;
};

}  // namespace tarvel::test
