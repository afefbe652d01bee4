#include "app/link/MonitorAPIServer.h"

#include "app/core/texts/TarvelLocalization.h"
#include "app/link/MonitorAPIConnection.h"
#include "platform/Log.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace tarvel {

MonitorAPIServer::MonitorAPIServer(LocalMonitor& monitor, AdditionalAIApplicationMonitor& additionalAIApplications,
                                   MonitorAPIServerEnvironment environment, QObject* parent)
    : MonitorAPIServer(MonitorAPISources::of(monitor, additionalAIApplications), std::move(environment), parent)
{
}

MonitorAPIServer::MonitorAPIServer(MonitorAPISources sources, MonitorAPIServerEnvironment environment,
                                   QObject* parent)
    : QObject(parent), m_sources(std::move(sources)), m_env(std::move(environment))
{
    // Read once: a change takes effect at the next start of the application.
    m_allowsLongSession = MonitorSessionLeaseManager::allowsLongSession(*m_env.defaults);
}

MonitorAPIServer::~MonitorAPIServer() = default;

bool MonitorAPIServer::isListening() const
{
    return m_listener && m_listener->isListening();
}

quint16 MonitorAPIServer::listeningPort() const
{
    return isListening() ? m_listener->serverPort() : 0;
}

void MonitorAPIServer::start()
{
    if (m_listener)
        return;
    auto* listener = new QTcpServer(this);
    if (!listener->listen(QHostAddress::AnyIPv4, m_env.port)) {
        // The same as a listener that fails while running: no listener, no retry until
        // the next start; the cleanup timer still runs.
        qCCritical(lcMonitorAPI, "%s: %s", qUtf8Printable(listenerCreationFailedText),
                   qUtf8Printable(listener->errorString()));
        const QAbstractSocket::SocketError error = listener->serverError();
        delete listener;
        publishListenerFailure(listenerCreationFailedText, error);
        startSessionCleanupTimer();
        return;
    }
    connect(listener, &QTcpServer::newConnection, this, &MonitorAPIServer::accept);
    connect(listener, &QTcpServer::acceptError, this, [this, listener](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::SocketResourceError) {
            // Out of descriptors or memory, typically under a flood of connections: the
            // listener is still bound, so it waits and then takes connections again.
            qCCritical(lcMonitorAPI, "%s",
                       qUtf8Printable(QStringLiteral("親機APIが待機中です: %1").arg(listener->errorString())));
            QTimer::singleShot(acceptRetryDelay, listener, &QTcpServer::resumeAccepting);
            return;
        }
        qCCritical(lcMonitorAPI, "%s: %s", qUtf8Printable(listeningFailedText), qUtf8Printable(listener->errorString()));
        dropListener();
        publishListenerFailure(listeningFailedText, error);
    });
    m_listener = listener;
    publishListenerFailure(QString(), QAbstractSocket::UnknownSocketError);
    qCInfo(lcMonitorAPI, "%s",
           qUtf8Printable(QStringLiteral("親機APIがIPv4で待ち受けを開始しました。ポート: %1").arg(listener->serverPort())));
    startSessionCleanupTimer();
}

void MonitorAPIServer::stop()
{
    m_sessionCleanupTimer.reset();
    dropListener();
    // A connection whose answer is on its way finishes sending it; one still waiting
    // for its request is closed, so nothing is admitted after the sessions are gone.
    for (MonitorAPIConnection* connection : std::exchange(m_activeConnections, {})) {
        if (connection->isAwaitingRequest())
            connection->closeWithoutAnswer();
    }
    m_sessionLeases.clear();
    publishSessionCount();
}

void MonitorAPIServer::dropListener()
{
    if (!m_listener)
        return;
    QTcpServer* listener = m_listener;
    m_listener = nullptr;
    listener->close();
    listener->deleteLater();
}

void MonitorAPIServer::startSessionCleanupTimer()
{
    m_sessionCleanupTimer = startRepeatingTimer(m_env.sessionCleanupTimers, m_env.sessionCleanupInterval,
                                                [this] { cleanupExpiredSessions(); });
}

void MonitorAPIServer::cleanupExpiredSessions()
{
    m_sessionLeases.prune(m_env.clock->now());
    publishSessionCount();
}

namespace {

// What stands in the listener's way, when a person can do something about it: the key text
// of the cause, with "%@" for the port.
QString causeOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::AddressInUseError: return QStringLiteral("ポート%@は別のプログラムが使用中です");
    case QAbstractSocket::SocketAccessError: return QStringLiteral("ポート%@を使う権限がありません");
    default: return {};
    }
}

}  // namespace

void MonitorAPIServer::publishListenerFailure(const QString& failure, QAbstractSocket::SocketError error)
{
    const QString cause = failure.isEmpty() ? QString() : causeOf(error);
    if (failure == m_listenerFailure && cause == m_listenerFailureCause)
        return;
    m_listenerFailure = failure;
    m_listenerFailureCause = cause;
    emit listenerFailureChanged();
}

QString MonitorAPIServer::shownListenerFailure(const TarvelLocalization& text) const
{
    if (m_listenerFailure.isEmpty())
        return {};
    const QString failure = text.localized(m_listenerFailure);
    if (m_listenerFailureCause.isEmpty())
        return failure;
    const QString cause = text.localizedFormat(m_listenerFailureCause, {QString::number(m_env.port)});
    return text.localizedFormat(QStringLiteral("%@（%@）"), {failure, cause});
}

void MonitorAPIServer::publishSessionCount()
{
    const int count = m_sessionLeases.leaseCount();
    if (count == m_activeSessionCount)
        return;
    m_activeSessionCount = count;
    emit activeSessionCountChanged(count);
}

void MonitorAPIServer::accept()
{
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket* socket = m_listener->nextPendingConnection();
        // Owned by the server from here, so that stopping the listener lets answers finish.
        socket->setParent(this);
        if (int(m_activeConnections.size()) >= maximumConcurrentConnections) {
            rejectTooManyConnections(socket);
            continue;
        }
        auto* connection = new MonitorAPIConnection(socket, this, m_env.connectionTimers);
        m_activeConnections.insert(connection);
        connect(connection, &MonitorAPIConnection::closed, this,
                [this, connection] { m_activeConnections.erase(connection); });
        if (!arrivesThroughTunnel(*socket)) {
            rejectNonVPNConnection(connection);
            continue;
        }
        const QString key = clientKey(*socket);
        connection->receiveRequest(m_env.requestTimeout,
                                   [this, key](const QByteArray& request) { return handleRequest(request, key); });
    }
}

bool MonitorAPIServer::arrivesThroughTunnel(const QTcpSocket& socket) const
{
    return m_env.interfaces && m_env.interfaces->arrivesThroughTunnel(socket.socketDescriptor());
}

QString MonitorAPIServer::clientKey(const QTcpSocket& socket)
{
    return socket.peerAddress().toString();
}

void MonitorAPIServer::rejectNonVPNConnection(MonitorAPIConnection* connection)
{
    connection->sendAndClose(jsonErrorResponse(monitor_api::status::forbidden, monitor_api::error::vpnRequired));
}

void MonitorAPIServer::rejectTooManyConnections(QTcpSocket* socket)
{
    // Never entered in the table and never read; the leases stay as they are.
    auto* connection = new MonitorAPIConnection(socket, this, m_env.connectionTimers);
    connection->sendAndClose(jsonErrorResponse(monitor_api::status::serviceUnavailable, monitor_api::error::tooManyConnections));
}

}  // namespace tarvel
