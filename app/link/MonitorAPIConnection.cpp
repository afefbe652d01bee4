#include "app/link/MonitorAPIConnection.h"

#include "platform/Sockets.h"

#include <QTcpSocket>

namespace tarvel {

MonitorAPIConnection::MonitorAPIConnection(QTcpSocket* socket, QObject* parent)
    : QObject(parent), m_socket(socket)
{
    m_socket->setParent(this);
    // Nothing beyond the one receive is ever used; a peer that streams cannot grow memory.
    m_socket->setReadBufferSize(maximumRequestBytes);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Once the whole answer is with the kernel this is the end of the linger time;
        // before, the peer has sent no request or has stopped taking the answer.
        if (m_answered && m_socket->bytesToWrite() == 0)
            closeAfterLinger();
        else
            closeWithoutAnswer();
    });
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
    if (m_finished || m_answered)
        return;
    m_respond = std::move(respond);
    m_progressTimeout = timeout;
    m_timer.start(timeout);
    connect(m_socket, &QTcpSocket::readyRead, this, &MonitorAPIConnection::receive);
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &MonitorAPIConnection::receive, Qt::QueuedConnection);
}

void MonitorAPIConnection::receive()
{
    if (!m_respond || m_finished)
        return;
    // Exactly one receive per connection: whatever follows is never read as request.
    const auto respond = std::exchange(m_respond, nullptr);
    m_timer.stop();
    disconnect(m_socket, &QTcpSocket::readyRead, this, &MonitorAPIConnection::receive);
    // Left in the socket's buffer for now: a full buffer keeps the socket from reading on
    // while the answer is sent (see sendAndClose).
    const QByteArray request = m_socket->peek(maximumRequestBytes);
    sendAndClose(respond(request));
}

void MonitorAPIConnection::sendAndClose(const QByteArray& response)
{
    if (m_finished || m_answered)
        return;
    m_answered = true;
    m_respond = nullptr;
    m_timer.stop();
    disconnect(m_socket, &QTcpSocket::readyRead, this, nullptr);
    // No reading while the answer is being written: a peer that has closed its sending
    // side would otherwise be read to its end of file, and the socket closes itself there
    // with the answer half written. A read buffer that is already full stops the reading.
    if (const qint64 unread = m_socket->bytesAvailable(); unread > 0)
        m_socket->setReadBufferSize(unread);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &MonitorAPIConnection::answerProgressed);
    m_socket->write(response);
    m_socket->flush();
    answerProgressed();
}

void MonitorAPIConnection::answerProgressed()
{
    if (m_socket->bytesToWrite() == 0)
        shutDownSending();
    else
        m_timer.start(m_progressTimeout);  // a peer that reads, however slowly, keeps its connection
}

void MonitorAPIConnection::shutDownSending()
{
    if (m_finished || m_announcedClosed)
        return;
    tarvel::shutDownSending(m_socket->socketDescriptor());
    // The whole answer is with the kernel: whatever the peer still sends is now read and
    // discarded until it closes.
    m_socket->readAll();
    connect(m_socket, &QTcpSocket::readyRead, this, [this] { m_socket->readAll(); });
    m_socket->setReadBufferSize(maximumRequestBytes);
    m_timer.start(lingerTime);
    announceClosed();
}

void MonitorAPIConnection::closeAfterLinger()
{
    // With nothing left unread the close is orderly: the kernel still delivers whatever
    // of the answer is on its way.
    m_socket->readAll();
    m_socket->close();
    finish();
}

void MonitorAPIConnection::closeWithoutAnswer()
{
    if (m_finished)
        return;
    m_respond = nullptr;
    m_timer.stop();
    m_socket->abort();
    finish();
}

void MonitorAPIConnection::announceClosed()
{
    if (m_announcedClosed)
        return;
    m_announcedClosed = true;
    emit closed();
}

void MonitorAPIConnection::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_respond = nullptr;
    m_timer.stop();
    announceClosed();
    deleteLater();
}

}  // namespace tarvel
