/*
 * Polls one parent over HTTP and publishes what it answers through signals, on a single event
 * loop. Connecting, refreshing and the repeating loop all run the same coroutine, runPoll(), which
 * fetches, checks, stores and signals; only a successful connect starts the loop. Every poll has
 * its own client and cancel flag, so one can be ended without touching another. Cancelling can
 * resume a waiting coroutine inside the cancelling call, so state is taken out or marked before
 * cancel() is called, and a lifetime watch is tested after every wait before a member is used.
 */
#include "app/link/ChildMonitorRuntime.h"

#include "app/link/ChildAnswerTexts.h"

#include "app/core/MonitorSettings.h"
#include "platform/UserDefaults.h"

#include <optional>

namespace tarvel {

namespace {

using Case = MonitorAPIClientError::Case;

namespace path = monitor_api::path;

// The Japanese text is itself the key that text() looks up, so rewording a message here also
// changes its key.
const char16_t* const addressMessage = u"親機アドレスの形式を確認してください。";
const char16_t* const sessionExpiredMessage =
    u"長時間のモニタリングが継続されたため、接続を解除しました。時間をおいてから再接続してください。";

}  // namespace

// One poll: its client, and whether it was cancelled (its results are then dropped).
struct ChildMonitorRuntime::Poll {
    // Null until runPoll() has accepted the address, hence the test in cancel().
    std::unique_ptr<MonitorAPIClient> client;
    bool cancelled = false;

    void cancel()
    {
        // Set before the client is cancelled: that can resume runPoll() at once, and it reads this
        // flag to decide whether to publish.
        cancelled = true;
        if (client)
            client->cancel();
    }
};

// The 5-second loop: a pause, then one poll, then the next pause once that poll has ended.
struct ChildMonitorRuntime::Loop {
    // Fixed for the loop's life; another address needs a new loop, which connectTo() gets by
    // stopping this one first.
    QString address;
    std::unique_ptr<OneShotTimer> pause;
    std::shared_ptr<Poll> poll;
};

// m_text reads through m_env, which is declared before it and so is built first; defaults must not
// be null.
ChildMonitorRuntime::ChildMonitorRuntime(ChildMonitorRuntimeEnvironment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_text(*m_env.defaults)
{
}

ChildMonitorRuntime::~ChildMonitorRuntime()
{
    // Cancelling resumes the polls at once; they must find the runtime gone.
    m_lifetime.end();
    // The braced list holds its own shared pointers, so each poll outlives its cancellation
    // whatever happens to the members meanwhile.
    for (const std::shared_ptr<Poll>& poll : {m_refreshTask, m_loop ? m_loop->poll : nullptr}) {
        if (poll)
            poll->cancel();
    }
}

// Typed text "parent" gets the http scheme and port 48620; "parent:8080" gets the scheme and keeps
// 8080.
std::optional<QUrl> ChildMonitorRuntime::normalizedBaseURL(const QString& address)
{
    QString text = address.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Must come before parsing: QUrl would read "parent" in "parent:8080" as the scheme.
    if (!text.contains(u"://"))
        text.prepend(u"http://");
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    // QUrl gives -1 when no port was typed. The default then applies to https too, not 443; a
    // typed port 0 is refused.
    const int port = url.port();
    if (port == -1)
        url.setPort(monitor_api::defaultPort);
    else if (port < 1 || port > 65535)
        return std::nullopt;
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString ChildMonitorRuntime::message(const MonitorAPIClientError& error) const
{
    switch (error.errorCase) {
    case Case::invalidBaseURL: return text(addressMessage);
    case Case::invalidResponse: return text(u"親機から不正な応答を受け取りました。");
    case Case::sessionExpired: return text(sessionExpiredMessage);
    case Case::sessionBlocked: return text(u"現在は接続できません。時間をおいてから再接続してください。");
    case Case::decodingFailed: return text(u"親機の応答を読み取れませんでした。");
    case Case::httpStatus:
        if (error.statusCode == 503)
            return text(u"接続できません。VPN接続または利用可能台数を確認してください。");
        if (error.statusCode == 403)
            return text(u"接続できません。VPN接続を確認してください。");
        // Any other status is shown by number: 500 takes the place of %@.
        return m_text.localizedFormat(QStringLiteral("親機がHTTP %@を返しました。"), {QString::number(error.statusCode)});
    }
    return text(u"親機へ接続できませんでした。VPNとアドレスを確認してください。");
}

// An empty address returns before anything is cancelled, so a running loop goes on.
void ChildMonitorRuntime::connectTo(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) {
        setErrorMessage(text(addressMessage));
        return;
    }
    // Set before the parent has answered, so refresh() after a failed connect tries this same
    // address again.
    setActiveBaseURL(trimmed);
    cancelRefresh();
    stopPeriodicRefresh();
    m_refreshTask = startPoll(trimmed, true);
}

// Replaces only an earlier connect or refresh poll. The loop keeps its pause and its own poll, and
// this poll does not start one.
void ChildMonitorRuntime::refresh()
{
    if (m_activeBaseURL.isEmpty()) {
        connectTo(MonitorSettings::parentBaseURL(*m_env.defaults));
        return;
    }
    cancelRefresh();
    m_refreshTask = startPoll(m_activeBaseURL, false);
}

void ChildMonitorRuntime::disconnectFrom(const QString& address)
{
    // Taken from the argument, not from the active address. When it cannot be used, the local
    // disconnect still happens and only the release request is left out.
    const std::optional<QUrl> url = normalizedBaseURL(address);
    // Both kinds of poll are cancelled before the data is cleared, so neither can fill it again
    // afterwards.
    cancelRefresh();
    stopPeriodicRefresh();
    setActiveBaseURL(QString());
    setLoading(false);
    clearData();
    setErrorMessage(std::nullopt);
    if (url) {
        // Nothing waits for the release and its outcome is never shown.
        [](std::unique_ptr<MonitorAPIClient> client) -> QCoro::Task<> {
            // The client is a parameter, not a capture: parameters live in the coroutine's frame
            // until the answer or the timeout, while the lambda object is gone after this
            // statement.
            co_await client->releaseSession();
        }(makeClient(*url));
    }
}

// A QCoro task starts at once, so runPoll() has already run up to its first wait, signals
// included, when the caller receives the poll.
std::shared_ptr<ChildMonitorRuntime::Poll> ChildMonitorRuntime::startPoll(const QString& address,
                                                                          bool startsPeriodicRefresh)
{
    auto poll = std::make_shared<Poll>();
    runPoll(poll, address, startsPeriodicRefresh);
    return poll;
}

// The poll and address are taken by value because the coroutine outlives its caller's arguments;
// refresh() passes m_activeBaseURL, which may change during a wait.
QCoro::Task<> ChildMonitorRuntime::runPoll(std::shared_ptr<Poll> poll, QString address, bool startsPeriodicRefresh)
{
    const Lifetime::Watch alive = m_lifetime.watch();
    const auto gone = [&alive] { return alive.expired(); };

    if (address.isEmpty()) {
        setErrorMessage(text(addressMessage));
        co_return;
    }
    setLoading(true);
    setErrorMessage(std::nullopt);
    const std::optional<QUrl> url = normalizedBaseURL(address);
    if (!url) {
        fail(MonitorAPIClientError::of(Case::invalidBaseURL));
        setLoading(false);
        co_return;
    }

    poll->client = makeClient(*url);
    MonitorAPIClient& client = *poll->client;
    // All three at once; a failure of the applications request only keeps the old list.
    auto snapshotRequest = client.get<MonitorAPISnapshotResponse>(path::snapshot);
    auto eventsRequest = client.get<MonitorAPIEventsResponse>(
        path::events, {{monitor_api::limitQueryItem, QString::number(monitor_api::maximumEventsLimit)}});
    auto applicationsRequest = client.get<AdditionalAIApplicationsResponse>(path::applications);

    // The first failure found, snapshot before events, decides the message. When it stays empty,
    // both optionals below have been filled, which the publishing part relies on.
    std::optional<MonitorAPIFailure> failure;
    MonitorAPIResult<MonitorAPISnapshotResponse> snapshot = co_await std::move(snapshotRequest);
    if (gone())
        co_return;
    if (!snapshot)
        failure = snapshot.failure();
    std::optional<MonitorAPIResult<MonitorAPIEventsResponse>> events;
    std::optional<MonitorAPIResult<AdditionalAIApplicationsResponse>> applications;
    if (!failure) {
        events.emplace(co_await std::move(eventsRequest));
        if (gone())
            co_return;
        if (!*events)
            failure = events->failure();
    }
    if (!failure) {
        applications.emplace(co_await std::move(applicationsRequest));
        if (gone())
            co_return;
    } else {
        // The requests still running end as cancelled; nobody reads them.
        client.cancel();
    }

    // A cancelled poll publishes nothing, whatever its requests gave.
    if (poll->cancelled) {
        setLoading(false);
        co_return;
    }
    if (failure) {
        fail(*failure);
        setLoading(false);
        co_return;
    }

    // Nothing is stored before this point, so a failed poll leaves the previous data whole, unless
    // fail() ends the session.
    m_snapshot = std::move(snapshot).value();
    // A row is a widget each: no more than the views can show, whatever a parent sends.
    if (m_snapshot->aiModels.size() > maximumModelRows)
        m_snapshot->aiModels.resize(maximumModelRows);
    makeShowable(*m_snapshot);
    emit snapshotChanged();
    m_events = std::move(*events).value().events;
    if (m_events.size() > std::size_t(monitor_api::maximumEventsLimit))
        m_events.resize(monitor_api::maximumEventsLimit);
    makeShowable(m_events);
    emit eventsChanged();
    // Tests the result inside the optional, which is always set here; a failed request skips the
    // block.
    if (*applications) {
        m_additionalApplications = std::move(*applications).value().applications;
        if (m_additionalApplications.size() > maximumApplicationRows)
            m_additionalApplications.resize(maximumApplicationRows);
        makeShowable(m_additionalApplications);
        emit additionalApplicationsChanged();
    }
    // The time the parent reports, not this device's clock.
    m_lastUpdated = m_snapshot->refreshedAt;
    emit lastUpdatedChanged();
    setActiveBaseURL(address);
    if (startsPeriodicRefresh)
        startPeriodicRefresh(address);
    setLoading(false);
}

namespace {

// The transport failures a person meets on a VPN, described in the display language; any
// other keeps the network library's own words. Qt has no code for an unreachable network or
// host: it reports them as unknown, with its text saying so.
std::optional<QString> transportDescriptionKey(const MonitorAPITransportError& error)
{
    switch (error.code) {
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("接続が拒否されました");
    case QNetworkReply::TimeoutError: return QStringLiteral("接続がタイムアウトしました");
    case QNetworkReply::HostNotFoundError: return QStringLiteral("ホストが見つかりません");
    case QNetworkReply::RemoteHostClosedError: return QStringLiteral("接続が閉じられました");
    case QNetworkReply::UnknownNetworkError:
        if (error.description.contains(QLatin1String("unreachable"), Qt::CaseInsensitive))
            return QStringLiteral("ネットワークに到達できません");
        break;
    default:
        break;
    }
    return std::nullopt;
}

}  // namespace

// Sorts a failure into a transport error, shown with its code, or a client error. A refused
// connection, code 1, reads "通信エラー（1）: 接続が拒否されました". A cancellation shows nothing.
void ChildMonitorRuntime::fail(const MonitorAPIFailure& failure)
{
    if (const auto* transport = std::get_if<MonitorAPITransportError>(&failure)) {
        if (transport->isCancellation())
            return;
        const std::optional<QString> key = transportDescriptionKey(*transport);
        setErrorMessage(m_text.localizedFormat(QStringLiteral("通信エラー（%@）: %@"),
                                               {QString::number(int(transport->code)),
                                                key ? m_text.localized(*key) : transport->description}));
        return;
    }
    const auto& error = std::get<MonitorAPIClientError>(failure);
    // A parent that blocks a device whose data is on screen has just ended its session.
    if (error.errorCase == Case::sessionExpired || (error.errorCase == Case::sessionBlocked && m_snapshot)) {
        // This may destroy the loop whose own poll is failing; loopTimerFired() checks for that
        // after its wait. The message is set afterwards, since ending the session leaves it alone.
        endSession();
        setErrorMessage(text(sessionExpiredMessage));
        return;
    }
    // The data and the loop stay, so a running loop tries again after its next pause.
    setErrorMessage(message(error));
}

void ChildMonitorRuntime::startPeriodicRefresh(const QString& address)
{
    if (m_loop)
        return;
    m_loop = std::make_unique<Loop>();
    m_loop->address = address;
    // The real timer is a precise one: a coarse timer may end the 5 s pause 250 ms early.
    m_loop->pause = m_env.pauseTimers ? m_env.pauseTimers() : OneShotTimer::create();
    m_loop->pause->onTimeout = [this] { loopTimerFired(); };
    m_loop->pause->start(m_env.pollInterval);
}

void ChildMonitorRuntime::loopTimerFired()
{
    // Stored in the loop before it runs, so stopPeriodicRefresh() can cancel it from its first
    // step.
    auto poll = std::make_shared<Poll>();
    m_loop->poll = poll;
    // The next pause starts when this poll has ended, unless the loop was stopped meanwhile.
    [](ChildMonitorRuntime* self, std::shared_ptr<Poll> poll, QString address) -> QCoro::Task<> {
        const Lifetime::Watch alive = self->m_lifetime.watch();
        co_await self->runPoll(poll, address, false);
        // The runtime may be gone, the loop stopped, or a new loop put in its place; comparing
        // polls detects the last case. The lifetime test must come first, as the others read
        // through self.
        if (alive.expired() || !self->m_loop || self->m_loop->poll != poll)
            co_return;
        // Reached after success and ordinary failure alike. With the default pause, a poll that
        // takes 3 s makes the next one start 8 s after it did.
        self->m_loop->pause->start(self->m_env.pollInterval);
    }(this, poll, m_loop->address);
}

void ChildMonitorRuntime::stopPeriodicRefresh()
{
    // Taken out first: cancelling ends the loop's poll at once, and it must find no loop.
    std::unique_ptr<Loop> loop = std::move(m_loop);
    if (loop && loop->poll)
        loop->poll->cancel();
}

// The member may still hold a poll that has ended; cancelling that finds no running reply to
// abort.
void ChildMonitorRuntime::cancelRefresh()
{
    std::shared_ptr<Poll> poll = std::move(m_refreshTask);
    if (poll)
        poll->cancel();
}

// Used when the parent has ended the session, so no release is sent. With the address empty, the
// next refresh() connects to the stored one.
void ChildMonitorRuntime::endSession()
{
    stopPeriodicRefresh();
    setActiveBaseURL(QString());
    clearData();
}

// Each signal follows its own field, so a handler of snapshotChanged() can still see the old
// events. All four are sent even when nothing was held.
void ChildMonitorRuntime::clearData()
{
    m_snapshot.reset();
    emit snapshotChanged();
    m_events.clear();
    emit eventsChanged();
    m_additionalApplications.clear();
    emit additionalApplicationsChanged();
    m_lastUpdated.reset();
    emit lastUpdatedChanged();
}

void ChildMonitorRuntime::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged(loading);
}

// runPoll() clears the message first, so the same failure twice in a row still signals twice, once
// for the clearing and once for the text.
void ChildMonitorRuntime::setErrorMessage(std::optional<QString> message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

void ChildMonitorRuntime::setActiveBaseURL(const QString& address)
{
    if (m_activeBaseURL == address)
        return;
    m_activeBaseURL = address;
    emit activeBaseURLChanged();
}

QString ChildMonitorRuntime::text(const char16_t* key) const { return m_text.localized(QString::fromUtf16(key)); }

// A new client for each use: cancel() marks a client for good, and later requests on it would end
// as cancelled.
std::unique_ptr<MonitorAPIClient> ChildMonitorRuntime::makeClient(const QUrl& baseURL) const
{
    return std::make_unique<MonitorAPIClient>(baseURL, m_env.dataLoader, m_env.requestTimeout);
}

}  // namespace tarvel
