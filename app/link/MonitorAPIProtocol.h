#pragma once

#include <QString>
#include <QtGlobal>

// What the parent's server and the child's client agree on: the port, the paths, the
// events limit, the error codes of the error bodies and the status lines. The server
// answers with these and the client asks and reads with them; a path or code spelt
// anywhere else would be a protocol of its own.
namespace tarvel::monitor_api {

// The TCP port a parent listens on, and the one a child assumes when the address names none.
constexpr quint16 defaultPort = 48620;

namespace path {
inline const QString status = QStringLiteral("/api/v1/status");
inline const QString snapshot = QStringLiteral("/api/v1/snapshot");
inline const QString events = QStringLiteral("/api/v1/events");
inline const QString history = QStringLiteral("/api/v1/history");
inline const QString applications = QStringLiteral("/api/v1/applications");
// POST only; answered whatever the session state.
inline const QString sessionRelease = QStringLiteral("/api/v1/session/release");
}  // namespace path

// The events route's query item, and the most events one answer carries (also what the
// server sends when the item is missing or unreadable).
inline const QString limitQueryItem = QStringLiteral("limit");
constexpr int maximumEventsLimit = 100;

// The member of an error body, {"error":"<code>"}, and its codes.
constexpr auto errorMember = "error";
namespace error {
inline const QString invalidRequest = QStringLiteral("invalid_request");
inline const QString invalidPath = QStringLiteral("invalid_path");
inline const QString postRequired = QStringLiteral("post_required");
inline const QString readOnlyGetRequired = QStringLiteral("read_only_get_required");
inline const QString notFound = QStringLiteral("not_found");
inline const QString vpnRequired = QStringLiteral("vpn_required");
inline const QString sessionBlocked = QStringLiteral("session_blocked");
inline const QString sessionExpired = QStringLiteral("session_expired");
inline const QString tooManyConnections = QStringLiteral("too_many_connections");
inline const QString encodingFailed = QStringLiteral("encoding_failed");
inline const QString invalidRoute = QStringLiteral("invalid_route");
}  // namespace error

// The status lines the server answers with.
namespace status {
constexpr auto ok = "200 OK";
constexpr auto badRequest = "400 Bad Request";
constexpr auto forbidden = "403 Forbidden";
constexpr auto notFound = "404 Not Found";
constexpr auto methodNotAllowed = "405 Method Not Allowed";
constexpr auto conflict = "409 Conflict";
constexpr auto tooManyRequests = "429 Too Many Requests";
constexpr auto internalServerError = "500 Internal Server Error";
constexpr auto serviceUnavailable = "503 Service Unavailable";
}  // namespace status

}  // namespace tarvel::monitor_api
