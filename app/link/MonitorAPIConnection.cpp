#include "app/link/MonitorAPIConnection.h"

#include "platform/Sockets.h"

#include <QTcpSocket>

namespace tarvel {

MonitorAPIConnection::MonitorAPIConnection(QTcpSocket* socket, QObject* parent, const OneShotTimerFactory& timers)
    : QObject(parent), m_socket(socket), m_deadline(timers ? timers() : OneShotTimer::create())
{
    m_socket->setParent(this);
    // Nothing beyond the one receive is ever used; a peer that streams cannot grow memory.
    m_socket->setReadBufferSize(maximumRequestBytes);
    m_deadline->onTimeout = [this] { deadlinePassed(); };
    connect(m_socket, &QTcpSocket::disconnected, this, &MonitorAPIConnection::finish);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            finish();
    });
    // The peer may have gone before the connection was taken from the queue.
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        QMetaObject::invokeMethod(this, &MonitorAPIConnection::finish, Qt::QueuedConnection);
}

MonitorAPIConnection::~MonitorAPIConnection() = default;

void MonitorAPIConnection::receiveRequest(std::chrono::milliseconds timeout,
                                          std::function<QByteArray(const QByteArray&)> respond)
{
    if (m_state != State::waitingForRequest || m_respond)
        return;
    m_respond = std::move(respond);
    m_timeout = timeout;
    m_awaitingPeer = std::make_unique<SocketDuplicate>(m_socket->socketDescriptor());
    m_deadline->start(timeout);
    connect(m_socket, &QTcpSocket::readyRead, this, &MonitorAPIConnection::receive);
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &MonitorAPIConnection::receive, Qt::QueuedConnection);
}

void MonitorAPIConnection::receive()
{
    if (m_state != State::waitingForRequest || !m_respond)
        return;
    // Exactly one receive per connection: whatever follows is never read as request.
    const auto respond = std::exchange(m_respond, nullptr);
    m_awaitingPeer.reset();
    disconnect(m_socket, &QTcpSocket::readyRead, this, &MonitorAPIConnection::receive);
    // Left in the socket's buffer for now: a full buffer keeps the socket from reading on
    // while the answer is sent (see sendAndClose).
    const QByteArray request = m_socket->peek(maximumRequestBytes);
    sendAndClose(respond(request));
}

void MonitorAPIConnection::sendAndClose(const QByteArray& response)
{
    if (m_state != State::waitingForRequest)
        return;
    m_state = State::answering;
    m_respond = nullptr;
    m_awaitingPeer.reset();
    m_deadline->stop();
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
    if (m_state != State::answering)
        return;
    if (m_socket->bytesToWrite() == 0)
        startDraining();
    else
        m_deadline->start(m_timeout);  // a peer that reads, however slowly, keeps its connection
}

void MonitorAPIConnection::startDraining()
{
    m_state = State::draining;
    tarvel::shutDownSending(m_socket->socketDescriptor());
    // The whole answer is with the kernel: whatever the peer still sends is now read and
    // discarded until it closes.
    m_socket->readAll();
    connect(m_socket, &QTcpSocket::readyRead, this, [this] { m_socket->readAll(); });
    m_socket->setReadBufferSize(maximumRequestBytes);
    m_deadline->start(lingerTime);
    emit closed();
}

void MonitorAPIConnection::deadlinePassed()
{
    switch (m_state) {
    case State::waitingForRequest:
        // No request in time.
        closeWithoutAnswer();
        break;
    case State::answering:
        // The peer has stopped taking its answer.
        if (m_socket->bytesToWrite() == 0)
            startDraining();
        else
            closeWithoutAnswer();
        break;
    case State::draining:
        // With nothing left unread the close is orderly: the kernel still delivers
        // whatever of the answer is on its way.
        m_socket->readAll();
        m_socket->close();
        finish();
        break;
    case State::closed:
        break;
    }
}

void MonitorAPIConnection::closeWithoutAnswer()
{
    if (m_state == State::closed)
        return;
    m_respond = nullptr;
    m_awaitingPeer.reset();
    m_deadline->stop();
    m_socket->abort();
    finish();
}

void MonitorAPIConnection::finish()
{
    if (m_state == State::closed)
        return;
    const bool announced = m_state == State::draining;
    // The peer ended its sending side before a byte of request: Qt has closed the socket
    // on that end of file, but the peer may still be reading.
    if (m_state == State::waitingForRequest && m_respond && m_awaitingPeer)
        m_awaitingPeer->sendAndClose(std::exchange(m_respond, nullptr)(QByteArray()));
    m_awaitingPeer.reset();
    m_state = State::closed;
    m_respond = nullptr;
    m_deadline->stop();
    if (!announced)
        emit closed();
    deleteLater();
}

}  // namespace tarvel
