// The request handler of MonitorAPIServer: routing, session admission, bodies and framing.
#include "app/link/MonitorAPIServer.h"

#include "app/link/MonitorAPI.h"
#include "app/link/MonitorAPIProtocol.h"

#include <algorithm>
#include <array>

namespace tarvel {

namespace {

namespace path = monitor_api::path;
namespace error = monitor_api::error;
namespace status = monitor_api::status;
using monitor_api::maximumEventsLimit;

// A route that serve handles must also be listed here, or it is answered as not found before
// admission and never reached.
bool isDataRoute(const QString& route)
{
    const std::array routes = {&path::status, &path::snapshot, &path::events, &path::history, &path::applications};
    return std::any_of(routes.begin(), routes.end(), [&](const QString* known) { return *known == route; });
}

// A decimal integer: an optional sign, then digits only, within 64 bits.
std::optional<qint64> decimalInteger(const QString& text)
{
    const qsizetype digitsFrom = (text.startsWith(u'+') || text.startsWith(u'-')) ? 1 : 0;
    if (text.size() == digitsFrom)
        return std::nullopt;
    // toLongLong alone would accept blanks around the number, so each character is checked first.
    // Empty text and a lone sign were already turned away above.
    for (qsizetype i = digitsFrom; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // Overflow clears ok: 99999999999999999999 gives nullopt, just as abc does, and eventsLimit
    // then uses its default instead of clamping.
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
    // The length counts the bytes of the encoded body, not its characters, and must match what is
    // appended below, or the reader would cut the body short or wait for more.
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
        return httpResponse(status::ok, *encoded);
    return jsonErrorResponse(status::internalServerError, error::encodingFailed);
}

int MonitorAPIServer::eventsLimit(const MonitorAPIRequest& request)
{
    const std::optional<std::optional<QString>> item = request.queryItem(monitor_api::limitQueryItem);
    // Both optionals must hold a value before the text is read. A missing item, one without a
    // value and one that is not an integer all end up at maximumEventsLimit.
    const std::optional<qint64> value = item && *item ? decimalInteger(**item) : std::nullopt;
    // Clamping happens in 64 bits before the narrowing: 4294967297 becomes the maximum, whereas
    // cast to int first it would turn into 1. Zero and negative numbers become 1.
    return int(std::clamp<qint64>(value.value_or(maximumEventsLimit), 1, maximumEventsLimit));
}

// Checks run from parsing through method and route to admission, so a malformed request or an
// unknown route neither opens nor refreshes a lease.
QByteArray MonitorAPIServer::handleRequest(const QByteArray& bytes, const QString& clientKey)
{
    const auto parsed = MonitorAPIRequest::parse(bytes);
    if (const auto* failure = std::get_if<MonitorAPIRequest::Error>(&parsed)) {
        return jsonErrorResponse(status::badRequest, *failure == MonitorAPIRequest::Error::invalidRequest
                                                         ? error::invalidRequest
                                                         : error::invalidPath);
    }
    const MonitorAPIRequest& request = std::get<MonitorAPIRequest>(parsed);

    // The release is answered whatever the session state; no other rule applies to it.
    if (request.path == path::sessionRelease) {
        if (request.method != u"POST")
            return jsonErrorResponse(status::methodNotAllowed, error::postRequired);
        m_sessionLeases.release(clientKey);
        publishSessionCount();
        return httpResponse(status::ok, releaseBody());
    }
    if (request.method != u"GET")
        return jsonErrorResponse(status::methodNotAllowed, error::readOnlyGetRequired);
    if (!isDataRoute(request.path))
        return jsonErrorResponse(status::notFound, error::notFound);

    const int sessionLimit = MonitorSessionLeaseManager::sessionLimit(*m_env.defaults);
    // One reading of the clock serves both admission and the answer, so the applications source
    // gets the same time that the lease was refreshed with.
    const QDateTime now = m_env.clock->now();
    const MonitorSessionAdmission admission = m_sessionLeases.admit(clientKey, now, sessionLimit, m_allowsLongSession);
    // Published before the outcome is looked at, because admit can drop leases even when it
    // refuses: pruning removes idle ones and expiry removes the caller's own.
    publishSessionCount();
    switch (admission) {
    case MonitorSessionAdmission::blocked:
        return jsonErrorResponse(status::tooManyRequests, error::sessionBlocked);
    case MonitorSessionAdmission::expired:
        return jsonErrorResponse(status::conflict, error::sessionExpired);
    case MonitorSessionAdmission::tooMany:
        return jsonErrorResponse(status::serviceUnavailable, error::tooManyConnections);
    case MonitorSessionAdmission::allowed:
        break;
    }
    return serve(request, now);
}

QByteArray MonitorAPIServer::serve(const MonitorAPIRequest& request, const QDateTime& now) const
{
    const QString& route = request.path;
    if (route == path::status && m_sources.snapshot)
        return jsonResponse(Json(MonitorAPIStatusResponse(m_sources.snapshot())));
    if (route == path::snapshot && m_sources.snapshot)
        return jsonResponse(Json(MonitorAPISnapshotResponse(m_sources.snapshot())));
    if (route == path::events && m_sources.events) {
        MonitorAPIEventsResponse body;
        body.limit = eventsLimit(request);
        const std::vector<MonitorEvent>& events = m_sources.events();
        // Events are taken from the front of the list, and the body still reports the limit
        // itself: with limit 10 and 3 events it carries 10 and three entries. eventsLimit returns
        // at least 1, so the cast to size_t cannot wrap.
        const size_t count = std::min(size_t(body.limit), events.size());
        body.events.reserve(count);
        for (size_t i = 0; i < count; ++i)
            body.events.emplace_back(events[i]);
        return jsonResponse(Json(body));
    }
    if (route == path::history && m_sources.history)
        return jsonResponse(m_sources.history());
    if (route == path::applications && m_sources.applications)
        return jsonResponse(m_sources.applications(now));
    // handleRequest passes on only data routes, so this is reached when the source for the route
    // is not set.
    return jsonErrorResponse(status::internalServerError, error::invalidRoute);
}

}  // namespace tarvel
