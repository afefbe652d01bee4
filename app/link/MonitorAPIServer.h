#pragma once

#include "app/core/texts/JsonSupport.h"
#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/events/MonitorEvent.h"
#include "app/link/MonitorAPIConnection.h"
#include "app/link/MonitorAPIProtocol.h"
#include "app/link/MonitorAPIRequest.h"
#include "app/link/MonitorSessionLeaseManager.h"
#include "platform/Clock.h"
#include "platform/NetworkInterfaces.h"
#include "platform/UserDefaults.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace tarvel {

class AdditionalAIApplicationMonitor;
class LocalMonitor;
class TarvelLocalization;

// What the server reads, always at the moment of a request. An empty source leaves its
// route without a body (answered 500 "invalid_route").
struct MonitorAPISources {
    std::function<const LocalMonitorSnapshot&()> snapshot;
    std::function<const std::vector<MonitorEvent>&()> events;  // newest first
    std::function<Json()> history;                               // the history body
    std::function<Json(const QDateTime& requestTime)> applications;  // the applications body

    // The local monitor's and the AI-application monitor's current state.
    static MonitorAPISources of(const LocalMonitor& monitor, const AdditionalAIApplicationMonitor& applications);
};

// The clock and defaults are required and come from the frame; both must outlive the server.
struct MonitorAPIServerEnvironment {
    const Clock* clock = nullptr;
    UserDefaults* defaults = nullptr;
    quint16 port = monitor_api::defaultPort;  // 0: any free port (tests)
    // Decides whether a peer's traffic arrives through a VPN; none admits no peer.
    std::shared_ptr<const NetworkInterfaces> interfaces;
    // A connection that has not delivered its request by then is closed unanswered; one
    // whose peer then takes nothing of the answer for as long is closed too.
    std::chrono::milliseconds requestTimeout = MonitorAPIConnection::defaultRequestTimeout;
    // The connections' deadlines; none for real timers.
    OneShotTimerFactory connectionTimers;
    std::chrono::milliseconds sessionCleanupInterval{5000};
    OneShotTimerFactory sessionCleanupTimers{};  // none for a real timer
};

// The parent's read-only HTTP/JSON API on every IPv4 address: at most three open
// connections, only peers whose traffic arrives through a VPN tunnel, one request per
// connection, session leases on the data routes, one JSON answer, then the connection
// is closed. Changes nothing in what it reads. Lives on the main thread.
class MonitorAPIServer : public QObject {
    Q_OBJECT
    Q_PROPERTY(int activeSessionCount READ activeSessionCount NOTIFY activeSessionCountChanged)
    Q_PROPERTY(QString listenerFailure READ listenerFailure NOTIFY listenerFailureChanged)
public:
    static constexpr int maximumConcurrentConnections = 3;
    // The key texts of the two ways listening fails, logged with the error's description and
    // shown, looked up, where the session count stands.
    static inline const QString listenerCreationFailedText = QStringLiteral("親機APIの作成に失敗しました");
    static inline const QString listeningFailedText = QStringLiteral("親機APIの待ち受けに失敗しました");
    // How long the listener pauses when it cannot take a connection for want of resources.
    static constexpr std::chrono::milliseconds acceptRetryDelay{1000};

    MonitorAPIServer(LocalMonitor& monitor, AdditionalAIApplicationMonitor& additionalAIApplications,
                     MonitorAPIServerEnvironment environment = {}, QObject* parent = nullptr);
    MonitorAPIServer(MonitorAPISources sources, MonitorAPIServerEnvironment environment = {},
                     QObject* parent = nullptr);
    ~MonitorAPIServer() override;

    // Begins listening unless already listening; a second call is harmless.
    void start();
    // Stops listening and forgets every session.
    void stop();

    bool isListening() const;
    // The port actually bound while listening, else 0.
    quint16 listeningPort() const;
    int activeSessionCount() const { return m_activeSessionCount; }
    // The key text of the failure that left the server without a listener, kept until a later
    // start listens; empty while listening and before the first start.
    const QString& listenerFailure() const { return m_listenerFailure; }
    // The failure as a person reads it in the language of `text`, followed by what stands in
    // the way when they can act on it (another program on the port, no permission); empty
    // while there is no failure.
    QString shownListenerFailure(const TarvelLocalization& text) const;
    int openConnectionCount() const { return int(m_activeConnections.size()); }
    bool allowsLongSession() const { return m_allowsLongSession; }
    const MonitorSessionLeaseManager& sessionLeases() const { return m_sessionLeases; }

    // The complete answer to one request's bytes from the device with this client key.
    QByteArray handleRequest(const QByteArray& request, const QString& clientKey);
    // Prunes the leases and publishes their number (every 5 s while started).
    void cleanupExpiredSessions();

    // Framing: status line, the three headers, the body.
    static QByteArray httpResponse(const char* status, const QByteArray& body);
    // {"error":"<code>"} with the status.
    static QByteArray jsonErrorResponse(const char* status, const QString& code);
    // The body encoded compactly with "200 OK", or 500 "encoding_failed".
    static QByteArray jsonResponse(const Json& body);
    // The events limit of a request: the first "limit" item as a decimal integer held
    // to 1...100; anything else gives 100.
    static int eventsLimit(const MonitorAPIRequest& request);
    // The text of the peer's host address, without the port: one key per device.
    static QString clientKey(const QTcpSocket& socket);

signals:
    void activeSessionCountChanged(int count);
    void listenerFailureChanged();

private:
    void accept();
    void dropListener();
    void startSessionCleanupTimer();
    void rejectTooManyConnections(QTcpSocket* socket);
    void rejectNonVPNConnection(MonitorAPIConnection* connection);
    bool arrivesThroughTunnel(const QTcpSocket& socket) const;
    QByteArray serve(const MonitorAPIRequest& request, const QDateTime& now) const;
    void publishSessionCount();
    void publishListenerFailure(const QString& failure, QAbstractSocket::SocketError error);

    MonitorAPISources m_sources;
    MonitorAPIServerEnvironment m_env;
    QPointer<QTcpServer> m_listener;
    std::set<MonitorAPIConnection*> m_activeConnections;
    MonitorSessionLeaseManager m_sessionLeases;
    std::unique_ptr<OneShotTimer> m_sessionCleanupTimer;
    bool m_allowsLongSession = false;
    int m_activeSessionCount = 0;
    QString m_listenerFailure;
    QString m_listenerFailureCause;  // key text with "%@" for the port; empty when unknown
};

}  // namespace tarvel
