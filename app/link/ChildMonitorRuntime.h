#pragma once

#include "app/core/applications/AdditionalAIApplicationCatalog.h"
#include "app/core/Lifetime.h"
#include "app/core/texts/TarvelLocalization.h"
#include "app/link/MonitorAPIClient.h"
#include "app/link/MonitorAPIProtocol.h"
#include "app/link/MonitorAPIRecords.h"
#include "platform/OneShotTimer.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tarvel {

class UserDefaults;

struct ChildMonitorRuntimeEnvironment {
    // The stored parent address and the display language are read from here; must outlive
    // the runtime.
    const UserDefaults* defaults = nullptr;
    // Sends the requests; the program's loader goes through its one QNetworkAccessManager.
    MonitorAPIDataLoader dataLoader;
    // The pause between the end of one poll of the loop and the start of the next.
    std::chrono::milliseconds pollInterval{5000};
    // Per request: how long it may take in all before it fails as timed out.
    std::chrono::milliseconds requestTimeout = MonitorAPIClient::defaultTimeout;
    // The loop's pause; empty: a real timer.
    OneShotTimerFactory pauseTimers{};
};

// The child's view of one parent: polls its snapshot, events and catalog applications,
// publishes what it receives, repeats 5 seconds after each poll ends, turns every failure
// into one localized message, ends the session when the parent says it has run too long,
// and asks the parent to release the session on disconnect. Lives on the main thread.
class ChildMonitorRuntime : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY snapshotChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(QDateTime lastUpdated READ lastUpdatedTime NOTIFY lastUpdatedChanged)
    Q_PROPERTY(QString activeBaseURL READ activeBaseURL NOTIFY activeBaseURLChanged)
public:
    // Model rows kept from one snapshot: a parent has ten application rows at most, and
    // its Ollama rows are capped well below the rest.
    static constexpr std::size_t maximumModelRows = 100;
    // Catalog applications kept from one answer: the catalog holds a few dozen.
    static constexpr std::size_t maximumApplicationRows = 100;

    explicit ChildMonitorRuntime(ChildMonitorRuntimeEnvironment environment, QObject* parent = nullptr);
    ~ChildMonitorRuntime() override;

    // The parent's last snapshot; none before the first poll and after a session end.
    const std::optional<MonitorAPISnapshotResponse>& snapshot() const { return m_snapshot; }
    bool hasSnapshot() const { return m_snapshot.has_value(); }
    // The parent's newest events, newest first, at most 100.
    const std::vector<MonitorAPIEvent>& events() const { return m_events; }
    // The parent's catalog applications, at most maximumApplicationRows; kept when a poll
    // could not read them.
    const std::vector<AdditionalAIApplicationStatus>& additionalApplications() const
    {
        return m_additionalApplications;
    }
    // True while a poll runs.
    bool isLoading() const { return m_isLoading; }
    // The localized message of the last failure; none after a success or a disconnect.
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    // The refreshedAt of the last snapshot.
    const std::optional<QDateTime>& lastUpdated() const { return m_lastUpdated; }
    QDateTime lastUpdatedTime() const { return m_lastUpdated.value_or(QDateTime()); }
    // The address being polled as the user typed it (trimmed); empty when none.
    const QString& activeBaseURL() const { return m_activeBaseURL; }
    // True while the 5-second loop runs.
    bool isPolling() const { return m_loop != nullptr; }

    // Starts a poll of the address now; its success starts the loop. An empty address
    // only shows the address message. The data of a previous parent stays until replaced.
    void connectTo(const QString& address);
    // One poll of the active parent now, beside the loop; with no active parent, connects
    // to the stored parent address.
    void refresh();
    // Stops polling, clears the data and the message, and asks that parent to release the
    // session in the background (its outcome is never shown).
    void disconnectFrom(const QString& address);

    // The parent's base URL for what the user typed: http:// when no scheme is given, port
    // 48620 when none is; none when the text is empty, the scheme is not http(s), there is
    // no host or the port is outside 1-65535.
    static std::optional<QUrl> normalizedBaseURL(const QString& address);
    // The localized message for a client error.
    QString message(const MonitorAPIClientError& error) const;

signals:
    void snapshotChanged();
    void eventsChanged();
    void additionalApplicationsChanged();
    void isLoadingChanged(bool isLoading);
    void errorMessageChanged();
    void lastUpdatedChanged();
    void activeBaseURLChanged();

private:
    struct Poll;
    struct Loop;

    std::shared_ptr<Poll> startPoll(const QString& address, bool startsPeriodicRefresh);
    QCoro::Task<> runPoll(std::shared_ptr<Poll> poll, QString address, bool startsPeriodicRefresh);
    void fail(const MonitorAPIFailure& failure);
    void startPeriodicRefresh(const QString& address);
    void loopTimerFired();
    void stopPeriodicRefresh();
    void cancelRefresh();
    void endSession();
    void clearData();
    void setLoading(bool loading);
    void setErrorMessage(std::optional<QString> message);
    void setActiveBaseURL(const QString& address);
    QString text(const char16_t* key) const;
    std::unique_ptr<MonitorAPIClient> makeClient(const QUrl& baseURL) const;

    ChildMonitorRuntimeEnvironment m_env;
    TarvelLocalization m_text;

    std::optional<MonitorAPISnapshotResponse> m_snapshot;
    std::vector<MonitorAPIEvent> m_events;
    std::vector<AdditionalAIApplicationStatus> m_additionalApplications;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::optional<QDateTime> m_lastUpdated;
    std::shared_ptr<Poll> m_refreshTask;
    std::unique_ptr<Loop> m_loop;
    QString m_activeBaseURL;
    Lifetime m_lifetime;
};

}  // namespace tarvel
