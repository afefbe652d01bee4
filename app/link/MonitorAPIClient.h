#pragma once

#include "app/core/OffThread.h"
#include "app/link/MonitorAPIBody.h"
#include "app/link/MonitorAPIClientError.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QThreadPool>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <variant>

class QNetworkAccessManager;
class QNetworkReply;

namespace tarvel {

struct MonitorAPIClientRequests;

// Query items in the order they are sent.
using MonitorAPIQueryItems = QList<QPair<QString, QString>>;

// Starts one request and hands back its reply, which the client then owns. The program's
// loader sends it through its one QNetworkAccessManager; tests may hand back replies of
// their own.
using MonitorAPIDataLoader = std::function<QNetworkReply*(const QNetworkRequest& request, const QByteArray& method)>;

// The child's HTTP client for one parent's API: builds the request for an API path under
// the parent's base address, checks the status, maps the parent's error bodies and
// decodes the records. Keeps nothing between requests; several may run at once. Lives on
// the main thread; each call resumes there.
class MonitorAPIClient {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{10000};
    // The largest body taken from a parent. A real one sends a few hundred kilobytes at
    // most (a snapshot, 100 events, the catalog applications); this leaves it ample room
    // while a hostile peer can make the child hold no more than this.
    static constexpr qint64 maximumBodyBytes = 8 * 1024 * 1024;

    // The loader that sends requests with this access manager, which must outlive them: plain
    // http as a DirectHTTPReply, whose body a hostile peer cannot grow past its reader.
    static MonitorAPIDataLoader networkLoader(QNetworkAccessManager& session);

    MonitorAPIClient(QUrl baseURL, QNetworkAccessManager& session);
    // A request that has not ended `timeout` after it started fails as timed out.
    MonitorAPIClient(QUrl baseURL, MonitorAPIDataLoader dataLoader,
                     std::chrono::milliseconds timeout = defaultTimeout);
    ~MonitorAPIClient();

    MonitorAPIClient(const MonitorAPIClient&) = delete;
    MonitorAPIClient& operator=(const MonitorAPIClient&) = delete;

    const QUrl& baseURL() const { return m_baseURL; }

    // The request for an API path (beginning with "/") under the base address: the base
    // path (a lone "/" counting as empty) followed by the API path, a query only when
    // items are given, "Accept: application/json", "Accept-Encoding: identity" and no
    // other header, never answered
    // from a cache, no redirect followed. invalidBaseURL without an http(s) scheme or a host.
    std::variant<QNetworkRequest, MonitorAPIClientError> makeRequest(const QString& path,
                                                                     const MonitorAPIQueryItems& queryItems = {}) const;

    // GET of an API path, decoded as Record. Transport failures and cancellation pass
    // through as the network layer reported them; a body over maximumBodyBytes or in any
    // coding, or a peer that closes without an HTTP answer, is an invalid response.
    template <typename Record>
    QCoro::Task<MonitorAPIResult<Record>> get(QString path, MonitorAPIQueryItems queryItems = {})
    {
        MonitorAPIResult<QByteArray> body = co_await fetch(std::move(path), std::move(queryItems));
        if (!body)
            co_return body.failure();
        auto decode = [body = std::move(body).value()]() mutable -> MonitorAPIResult<Record> {
            try {
                return decodeBody<Record>(std::move(body));
            } catch (const DecodingError&) {
                return MonitorAPIClientError::of(MonitorAPIClientError::Case::decodingFailed);
            }
        };
        // Started outside the co_await: GCC 12 destroys a lambda made within a co_await's
        // operand twice, as the awaited task's argument and again with this frame.
        auto decoding = runOffThread(decodingPool(), std::move(decode));
        co_return co_await std::move(decoding);
    }

    // POST of the session release; the answer's body is not read, so only its status counts.
    QCoro::Task<MonitorAPIResult<std::monostate>> releaseSession();

    // Ends every request of this client still running, and any it starts later, as
    // cancelled (OperationCanceledError).
    void cancel();

    // The error for a failed answer; only its body decides between the session errors
    // and httpStatus, never its status code.
    static MonitorAPIClientError clientError(int statusCode, QByteArray data);

    // Where bodies are decoded: a body within the bound may take a good part of a second
    // to walk, which the window's thread must not wait for. One thread, so that the values
    // built from the bodies of a poll are never held all at once.
    static QThreadPool& decodingPool();

private:
    // The body of a 2xx answer to a GET, or the failure.
    QCoro::Task<MonitorAPIResult<QByteArray>> fetch(QString path, MonitorAPIQueryItems queryItems);

    QUrl m_baseURL;
    MonitorAPIDataLoader m_dataLoader;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<MonitorAPIClientRequests> m_requests;
};

}  // namespace tarvel
