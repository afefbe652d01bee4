// The request handler of MonitorAPIServer: routing, session admission, bodies and framing.
#include "app/link/MonitorAPIServer.h"

#include "app/link/MonitorAPI.h"

#include <algorithm>
#include <array>

namespace tarvel {

namespace {

constexpr auto statusOK = "200 OK";
constexpr auto statusBadRequest = "400 Bad Request";
constexpr auto statusNotFound = "404 Not Found";
constexpr auto statusMethodNotAllowed = "405 Method Not Allowed";
constexpr auto statusConflict = "409 Conflict";
constexpr auto statusTooManyRequests = "429 Too Many Requests";
constexpr auto statusInternalServerError = "500 Internal Server Error";
constexpr auto statusServiceUnavailable = "503 Service Unavailable";

const QString releasePath = QStringLiteral("/api/v1/session/release");
const QString statusPath = QStringLiteral("/api/v1/status");
const QString snapshotPath = QStringLiteral("/api/v1/snapshot");
const QString eventsPath = QStringLiteral("/api/v1/events");
const QString historyPath = QStringLiteral("/api/v1/history");
const QString applicationsPath = QStringLiteral("/api/v1/applications");

bool isDataRoute(const QString& path)
{
    const std::array routes = {&statusPath, &snapshotPath, &eventsPath, &historyPath, &applicationsPath};
    return std::any_of(routes.begin(), routes.end(), [&](const QString* route) { return *route == path; });
}

constexpr int maximumEventsLimit = 100;

// A decimal integer: an optional sign, then digits only, within 64 bits.
std::optional<qint64> decimalInteger(const QString& text)
{
    const qsizetype digitsFrom = (text.startsWith(u'+') || text.startsWith(u'-')) ? 1 : 0;
    if (text.size() == digitsFrom)
        return std::nullopt;
    for (qsizetype i = digitsFrom; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

}  // namespace

QByteArray MonitorAPIServer::httpResponse(const char* status, const QByteArray& body)
{
    QByteArray response;
    response.reserve(body.size() + 128);
    response += "HTTP/1.1 ";
    response += status;
    response += "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: ";
    response += QByteArray::number(body.size());
    response += "\r\nConnection: close\r\n\r\n";
    response += body;
    return response;
}

QByteArray MonitorAPIServer::jsonErrorResponse(const char* status, const QString& code)
{
    return httpResponse(status, errorBody(code));
}

QByteArray MonitorAPIServer::jsonResponse(const Json& body)
{
    if (const std::optional<QByteArray> encoded = encodeJsonBody(body))
        return httpResponse(statusOK, *encoded);
    return jsonErrorResponse(statusInternalServerError, QStringLiteral("encoding_failed"));
}

int MonitorAPIServer::eventsLimit(const MonitorAPIRequest& request)
{
    const std::optional<std::optional<QString>> item = request.queryItem(QStringLiteral("limit"));
    const std::optional<qint64> value = item && *item ? decimalInteger(**item) : std::nullopt;
    return int(std::clamp<qint64>(value.value_or(maximumEventsLimit), 1, maximumEventsLimit));
}

QByteArray MonitorAPIServer::handleRequest(const QByteArray& bytes, const QString& clientKey)
{
    const auto parsed = MonitorAPIRequest::parse(bytes);
    if (const auto* error = std::get_if<MonitorAPIRequest::Error>(&parsed)) {
        return jsonErrorResponse(statusBadRequest, *error == MonitorAPIRequest::Error::invalidRequest
                                                       ? QStringLiteral("invalid_request")
                                                       : QStringLiteral("invalid_path"));
    }
    const MonitorAPIRequest& request = std::get<MonitorAPIRequest>(parsed);

    // The release is answered whatever the session state; no other rule applies to it.
    if (request.path == releasePath) {
        if (request.method != u"POST")
            return jsonErrorResponse(statusMethodNotAllowed, QStringLiteral("post_required"));
        m_sessionLeases.release(clientKey);
        publishSessionCount();
        return httpResponse(statusOK, releaseBody());
    }
    if (request.method != u"GET")
        return jsonErrorResponse(statusMethodNotAllowed, QStringLiteral("read_only_get_required"));
    if (!isDataRoute(request.path))
        return jsonErrorResponse(statusNotFound, QStringLiteral("not_found"));

    const int sessionLimit = MonitorSessionLeaseManager::sessionLimit(*m_env.defaults);
    const QDateTime now = m_env.clock->now();
    const MonitorSessionAdmission admission = m_sessionLeases.admit(clientKey, now, sessionLimit, m_allowsLongSession);
    publishSessionCount();
    switch (admission) {
    case MonitorSessionAdmission::blocked:
        return jsonErrorResponse(statusTooManyRequests, QStringLiteral("session_blocked"));
    case MonitorSessionAdmission::expired:
        return jsonErrorResponse(statusConflict, QStringLiteral("session_expired"));
    case MonitorSessionAdmission::tooMany:
        return jsonErrorResponse(statusServiceUnavailable, QStringLiteral("too_many_connections"));
    case MonitorSessionAdmission::allowed:
        break;
    }
    return serve(request, now);
}

QByteArray MonitorAPIServer::serve(const MonitorAPIRequest& request, const QDateTime& now) const
{
    const QString& path = request.path;
    if (path == statusPath && m_sources.snapshot)
        return jsonResponse(Json(MonitorAPIStatusResponse(m_sources.snapshot())));
    if (path == snapshotPath && m_sources.snapshot)
        return jsonResponse(Json(MonitorAPISnapshotResponse(m_sources.snapshot())));
    if (path == eventsPath && m_sources.events) {
        MonitorAPIEventsResponse body;
        body.limit = eventsLimit(request);
        const std::vector<MonitorEvent>& events = m_sources.events();
        const size_t count = std::min(size_t(body.limit), events.size());
        body.events.reserve(count);
        for (size_t i = 0; i < count; ++i)
            body.events.emplace_back(events[i]);
        return jsonResponse(Json(body));
    }
    if (path == historyPath && m_sources.history)
        return jsonResponse(m_sources.history());
    if (path == applicationsPath && m_sources.applications)
        return jsonResponse(m_sources.applications(now));
    return jsonErrorResponse(statusInternalServerError, QStringLiteral("invalid_route"));
}

}  // namespace tarvel
