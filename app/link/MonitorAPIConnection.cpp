#include "app/link/MonitorAPIConnection.h"

#include <QTcpSocket>

namespace tarvel {

MonitorAPIConnection::MonitorAPIConnection(QTcpSocket* socket, QObject* parent)
    : QObject(parent), m_socket(socket)
{
    m_socket->setParent(this);
    m_requestTimer.setSingleShot(true);
    connect(&m_requestTimer, &QTimer::timeout, this, &MonitorAPIConnection::closeWithoutAnswer);
    connect(m_socket, &QTcpSocket::disconnected, this, &MonitorAPIConnection::finish);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            finish();
    });
    // The peer may have gone before the connection was taken from the queue.
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        QMetaObject::invokeMethod(this, &MonitorAPIConnection::finish, Qt::QueuedConnection);
}

void MonitorAPIConnection::receiveRequest(std::chrono::milliseconds timeout,
                                          std::function<QByteArray(const QByteArray&)> respond)
{
    if (m_finished)
        return;
    m_respond = std::move(respond);
    m_requestTimer.start(timeout);
    connect(m_socket, &QTcpSocket::readyRead, this, &MonitorAPIConnection::receive);
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &MonitorAPIConnection::receive, Qt::QueuedConnection);
}

void MonitorAPIConnection::receive()
{
    if (!m_respond || m_finished)
        return;
    // Exactly one receive per connection: later bytes are never read.
    const auto respond = std::exchange(m_respond, nullptr);
    m_requestTimer.stop();
    disconnect(m_socket, &QTcpSocket::readyRead, this, &MonitorAPIConnection::receive);
    const QByteArray request = m_socket->read(maximumRequestBytes);
    sendAndClose(respond(request));
}

void MonitorAPIConnection::sendAndClose(const QByteArray& response)
{
    if (m_finished)
        return;
    m_respond = nullptr;
    m_requestTimer.stop();
    m_socket->write(response);
    m_socket->flush();
    // Closes once everything written has left; a failed send is not reported.
    m_socket->disconnectFromHost();
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        finish();
}

void MonitorAPIConnection::closeWithoutAnswer()
{
    if (m_finished)
        return;
    m_respond = nullptr;
    m_requestTimer.stop();
    m_socket->abort();
    finish();
}

void MonitorAPIConnection::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_respond = nullptr;
    m_requestTimer.stop();
    emit closed();
    deleteLater();
}

}  // namespace tarvel
