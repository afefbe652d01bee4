#include "app/link/MonitorAPIClient.h"

#include "app/core/http/BoundedReply.h"
#include "app/core/http/DirectHTTPReply.h"
#include "app/link/MonitorAPIProtocol.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QUrlQuery>

#include <algorithm>
#include <optional>
#include <vector>

namespace tarvel {

// The replies of one client still running, so that cancel() can end them.
struct MonitorAPIClientRequests {
    bool cancelled = false;
    std::vector<QPointer<QNetworkReply>> running;
};

namespace {

using Case = MonitorAPIClientError::Case;

// What answered one request: its HTTP status and body.
struct Answer {
    int status = 0;
    QByteArray body;
};

MonitorAPITransportError cancellation()
{
    return {QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled")};
}

// Connection, network and proxy failures: nothing usable came back.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    return error >= QNetworkReply::ConnectionRefusedError && error < QNetworkReply::ContentAccessDenied;
}

// Sends one request and waits for its end, bounded in body size and in total time (see
// receiveBounded). A reply that ends as cancelled although the client did not cancel it
// was ended by its deadline, and says so.
QCoro::Task<std::variant<Answer, MonitorAPIFailure>> perform(std::shared_ptr<MonitorAPIClientRequests> requests,
                                                             MonitorAPIDataLoader loader, QNetworkRequest request,
                                                             QByteArray method, std::chrono::milliseconds timeout)
{
    if (requests->cancelled)
        co_return cancellation();
    QPointer<QNetworkReply> reply = loader(request, method);
    if (!reply)
        co_return MonitorAPITransportError{QNetworkReply::UnknownNetworkError, QStringLiteral("No request was sent")};
    const auto dispose = qScopeGuard([&] { disposeReply(reply); });
    requests->running.push_back(reply);
    BoundedBody transfer = co_await receiveBounded(reply, MonitorAPIClient::maximumBodyBytes, timeout);
    std::erase_if(requests->running, [&](const QPointer<QNetworkReply>& r) { return !r || r == reply; });
    if (!reply)
        co_return cancellation();
    if (transfer.tooLarge || transfer.encoded)
        co_return MonitorAPIClientError::of(Case::invalidResponse);

    const QNetworkReply::NetworkError error = reply->error();
    // The deadline counts even when the reply had failed in a way that never finishes it.
    if (transfer.timedOut || (error == QNetworkReply::OperationCanceledError && !requests->cancelled))
        co_return MonitorAPITransportError{QNetworkReply::TimeoutError, QStringLiteral("Operation timed out")};
    // Ours always answers, a refusal included: a peer that closes without a status line
    // (after sending something else, or nothing) is not an HTTP server.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (error == QNetworkReply::RemoteHostClosedError && !status.isValid())
        co_return MonitorAPIClientError::of(Case::invalidResponse);
    if (isTransportFailure(error))
        co_return MonitorAPITransportError{error, reply->errorString()};
    // No status line, or a broken HTTP exchange: whatever answered is not an HTTP server.
    if (!status.isValid() || error == QNetworkReply::ProtocolFailure)
        co_return MonitorAPIClientError::of(Case::invalidResponse);
    co_return Answer{status.toInt(), std::move(transfer.body)};
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }

}  // namespace

MonitorAPIDataLoader MonitorAPIClient::networkLoader(QNetworkAccessManager& session)
{
    return [session = QPointer<QNetworkAccessManager>(&session)](const QNetworkRequest& request,
                                                                 const QByteArray& method) -> QNetworkReply* {
        return session ? sendDirectRequest(*session, request, method) : nullptr;
    };
}

MonitorAPIClient::MonitorAPIClient(QUrl baseURL, QNetworkAccessManager& session)
    : MonitorAPIClient(std::move(baseURL), networkLoader(session))
{
}

MonitorAPIClient::MonitorAPIClient(QUrl baseURL, MonitorAPIDataLoader dataLoader, std::chrono::milliseconds timeout)
    : m_baseURL(std::move(baseURL)),
      m_dataLoader(std::move(dataLoader)),
      m_timeout(timeout),
      m_requests(std::make_shared<MonitorAPIClientRequests>())
{
}

MonitorAPIClient::~MonitorAPIClient() = default;

std::variant<QNetworkRequest, MonitorAPIClientError> MonitorAPIClient::makeRequest(
    const QString& path, const MonitorAPIQueryItems& queryItems) const
{
    const auto invalid = MonitorAPIClientError::of(Case::invalidBaseURL);
    if (!m_baseURL.isValid())
        return invalid;
    const QString scheme = m_baseURL.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return invalid;
    if (m_baseURL.host().isEmpty())
        return invalid;

    QUrl url = m_baseURL;
    QString basePath = m_baseURL.path(QUrl::FullyEncoded);
    if (basePath == u"/")
        basePath.clear();
    url.setPath(basePath + path, QUrl::TolerantMode);
    if (queryItems.isEmpty()) {
        url.setQuery(QString());  // no "?" at all
    } else {
        QUrlQuery query;
        query.setQueryItems(queryItems);
        url.setQuery(query);
    }
    if (!url.isValid())
        return invalid;

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // A redirect is shown as the status it is: following one could leave the parent the
    // user typed and show another host's data as its own.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    askForUnencodedBody(request);
    return request;
}

QCoro::Task<MonitorAPIResult<QByteArray>> MonitorAPIClient::fetch(QString path, MonitorAPIQueryItems queryItems)
{
    auto request = makeRequest(path, queryItems);
    if (auto* error = std::get_if<MonitorAPIClientError>(&request))
        co_return *error;
    auto outcome = co_await perform(m_requests, m_dataLoader, std::get<QNetworkRequest>(std::move(request)),
                                    QByteArrayLiteral("GET"), m_timeout);
    if (auto* failure = std::get_if<MonitorAPIFailure>(&outcome))
        co_return *failure;
    Answer& answer = std::get<Answer>(outcome);
    if (!isSuccess(answer.status)) {
        auto decode = [status = answer.status, body = std::move(answer.body)]() mutable {
            return MonitorAPIResult<QByteArray>(clientError(status, std::move(body)));
        };
        auto decoding = runOffThread(decodingPool(), std::move(decode));
        co_return co_await std::move(decoding);
    }
    co_return std::move(answer.body);
}

QCoro::Task<MonitorAPIResult<std::monostate>> MonitorAPIClient::releaseSession()
{
    auto request = makeRequest(monitor_api::path::sessionRelease);
    if (auto* error = std::get_if<MonitorAPIClientError>(&request))
        co_return *error;
    auto outcome = co_await perform(m_requests, m_dataLoader, std::get<QNetworkRequest>(std::move(request)),
                                    QByteArrayLiteral("POST"), m_timeout);
    if (auto* failure = std::get_if<MonitorAPIFailure>(&outcome))
        co_return *failure;
    const Answer& answer = std::get<Answer>(outcome);
    if (!isSuccess(answer.status))
        co_return MonitorAPIClientError::httpStatus(answer.status);
    // Spelled out: QCoro 0.8 never completes a task whose co_return converts a std::monostate.
    co_return MonitorAPIResult<std::monostate>(std::monostate{});
}

void MonitorAPIClient::cancel()
{
    m_requests->cancelled = true;
    // Aborting finishes a reply at once, which resumes its request and takes it off the list.
    const auto running = m_requests->running;
    for (const QPointer<QNetworkReply>& reply : running) {
        // One that has failed already is about to finish; aborting it would report a
        // second error on it, which Qt refuses with a warning.
        if (reply && reply->error() == QNetworkReply::NoError)
            reply->abort();
    }
}

QThreadPool& MonitorAPIClient::decodingPool()
{
    struct OneThread : QThreadPool {
        OneThread() { setMaxThreadCount(1); }
    };
    static OneThread pool;
    return pool;
}

MonitorAPIClientError MonitorAPIClient::clientError(int statusCode, QByteArray data)
{
    try {
        const Json body = parseJsonBody(std::move(data));
        const QString error = json::stringMember(body, monitor_api::errorMember);
        if (error == monitor_api::error::sessionExpired)
            return MonitorAPIClientError::of(Case::sessionExpired);
        if (error == monitor_api::error::sessionBlocked)
            return MonitorAPIClientError::of(Case::sessionBlocked);
    } catch (const DecodingError&) {
    }
    return MonitorAPIClientError::httpStatus(statusCode);
}

}  // namespace tarvel
