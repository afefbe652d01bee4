/*
 * Plays an HTTP server inside the test's own event loop, so a client under test talks to a real
 * socket. A request is gathered until its header ends, noted, and then answered from the table of
 * paths or, failing that, with the fallback answer, after which the connection closes. Tests
 * change the table, the fallback and the quiet switch between requests.
 */
#pragma once

// A parent on loopback for the child dashboard's tests: answers each API path with the
// answer set for it (the records as the real server encodes them), or stays quiet, and
// keeps the request lines it received.

#include "app/link/MonitorAPIRecords.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

namespace tarvel::test {

class ParentStandIn {
public:
    ParentStandIn()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server);
                // The socket is also the context of the connection, so the handler that refers to
                // it goes when it does.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { received(*socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port, so servers of several tests don't collide;
        // port() tells which it was.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server.serverPort(); }
    // The address as a user types it.
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    // A later answer for the same path replaces the earlier one. Paths are matched without their
    // query.
    void answer(const QString& path, int status, const QByteArray& body) { m_answers[path] = {status, body}; }
    template <typename Record>
    void answerRecord(const QString& path, const Record& record)
    {
        Json json = record;
        answer(path, 200, QByteArray::fromStdString(json.dump()));
    }
    void serve(const MonitorAPISnapshotResponse& snapshot, const std::vector<MonitorAPIEvent>& events = {},
               const std::vector<AdditionalAIApplicationStatus>& applications = {})
    {
        answerRecord(QStringLiteral("/api/v1/snapshot"), snapshot);
        answerRecord(QStringLiteral("/api/v1/events"), MonitorAPIEventsResponse{1, 100, events});
        answerRecord(QStringLiteral("/api/v1/applications"), AdditionalAIApplicationsResponse{1, applications, QDateTime::currentDateTimeUtc()});
    }
    // Every path answers with this status and error body.
    void refuse(int status, const QByteArray& code)
    {
        // The fallback applies just to paths without an answer, so the table has to be emptied for
        // it to reach them all. An answer set afterwards wins again for its own path.
        m_answers.clear();
        m_refusal = {status, "{\"error\":\"" + code + "\"}"};
    }
    void stayQuiet(bool quiet) { m_quiet = quiet; }

    const QList<QByteArray>& requestLines() const { return m_requests; }

private:
    struct Answer {
        int status = 404;
        QByteArray body = "{\"error\":\"not_found\"}";
    };

    void received(QTcpSocket& socket)
    {
        // A request may arrive in pieces, so what has come so far is kept on the socket until the
        // blank line that ends the header.
        QByteArray pending = socket.property("pending").toByteArray() + socket.readAll();
        socket.setProperty("pending", pending);
        if (!pending.contains("\r\n\r\n"))
            return;
        const QByteArray line = pending.left(pending.indexOf("\r\n"));
        m_requests.append(line);
        // A quiet parent still notes the request but leaves the connection open, which is how a
        // client comes to wait.
        if (m_quiet)
            return;
        const QList<QByteArray> parts = line.split(' ');
        // "GET /api/v1/events?x=1 HTTP/1.1" gives the path "/api/v1/events".
        const QString path = parts.size() > 1 ? QString::fromLatin1(parts[1].split('?').first()) : QString();
        const Answer answer = m_answers.contains(path) ? m_answers[path] : m_refusal;
        socket.write("HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Type: application/json\r\n"
                     "Connection: close\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" +
                     answer.body);
        socket.disconnectFromHost();
    }

    QHash<QString, Answer> m_answers;
    Answer m_refusal;
    bool m_quiet = false;
    QList<QByteArray> m_requests;
    QTcpServer m_server;  // last: its connections go first
};

}  // namespace tarvel::test
