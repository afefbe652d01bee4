/*
 * Feeds raw request bytes and a device key straight into MonitorAPIServer::handleRequest, with no
 * listener started and no socket involved. Answers pass through unframe, which checks the headers
 * and splits off the status and the JSON body. The fixture lends the server a fake clock, a
 * settings store in a temporary folder and a prepared parent state. The routing table builds a new
 * server per row, so rows share no sessions; the session tests instead keep one server and move
 * the clock or the settings under it.
 */
#include "app/link/MonitorAPIServer.h"

#include "app/core/MonitorSettings.h"
#include "tests/link/MonitorAPITestData.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using namespace tarvel;

namespace {

// The status is kept without the protocol, for example "200 OK". Both texts stay empty when the
// answer could not be split, so a caller's status comparison then fails.
struct Response {
    std::string status;
    std::string body;
};

// Splits a framed answer, checking the framing byte for byte on the way.
Response unframe(const QByteArray& bytes)
{
    const std::string text = bytes.toStdString();
    const size_t statusEnd = text.find("\r\n");
    const size_t headEnd = text.find("\r\n\r\n");
    EXPECT_EQ(text.rfind("HTTP/1.1 ", 0), 0u) << text;
    // Adding 4 to npos would wrap round to offset 3, so a missing line end or blank line must be
    // caught before the cuts below.
    if (statusEnd == std::string::npos || headEnd == std::string::npos)
        return {};
    // Nine is the length of "HTTP/1.1 ", so "HTTP/1.1 200 OK" yields "200 OK". The body starts 4
    // bytes past headEnd, after the two CRLF pairs.
    Response r{text.substr(9, statusEnd - 9), text.substr(headEnd + 4)};
    // Compares the whole header block as one text, from the CRLF that ends the status line through
    // the blank line. An extra, missing or reordered header fails, and the length must match the
    // body that really arrived.
    EXPECT_EQ(text.substr(statusEnd, headEnd + 4 - statusEnd),
              "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(r.body.size())
                  + "\r\nConnection: close\r\n\r\n")
        << text;
    return r;
}

// With exceptions turned off, bad text gives a discarded value that the caller can test with
// is_discarded() instead of a throw that would end the test.
Json parsed(const std::string& body)
{
    return Json::parse(body, nullptr, false);
}

class RequestHandling : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Must stay below folder: members are built in declaration order and this path comes from
    // folder. On the way out the store goes first, then its directory.
    UserDefaults defaults{folder.filePath(QStringLiteral("settings.conf"))};
    test::FakeClock clock;
    test::ParentState parent;

    // The server gets the addresses of the fixture's clock and settings, so it must not outlive
    // the fixture. This is also what lets a test change either of them after the server has been
    // built.
    MonitorAPIServerEnvironment environment()
    {
        MonitorAPIServerEnvironment env;
        env.clock = &clock;
        env.defaults = &defaults;
        return env;
    }
};

}  // namespace

// A row with an error code has its body compared as exact text. A row without one must parse as
// JSON and then goes through its own check.
TEST_F(RequestHandling, AnswersEveryRouteAndRefusalOfTheTable)
{
    // Selects what the server reads from: the prepared state, a snapshot whose CPU figure is NaN,
    // or sources whose history callback is empty.
    enum class Sources { all, nonFiniteSnapshot, noHistory };
    struct Case {
        // Turned into a QByteArray up to the first NUL, so a request with a NUL byte inside cannot
        // be written as a row here.
        const char* request;
        const char* status;
        const char* error;  // the error code, or nullptr for a data body
        std::function<void(const Json&)> check = nullptr;
        Sources sources = Sources::all;
    };
    // The limit is what the body reports and the count is how many events come back; they differ
    // because the parent state has three events, so limit=50 reports 50 with 3 events. Numbers are
    // held between 1 and 100: 0 and -3 give 1, 500 gives 100. Text that is no whole number gives
    // 100, and the first of two limits wins. The inner lambda copies both numbers because it
    // outlives this call.
    const auto eventsWith = [](int limit, size_t count) {
        return [=](const Json& body) {
            EXPECT_EQ(body["schemaVersion"], 1);
            EXPECT_EQ(body["limit"], limit);
            EXPECT_EQ(body["events"].size(), count);
        };
    };
    const auto statusBody = [](const Json& body) {
        EXPECT_EQ(body["service"], "Tarvel Monitor");
        EXPECT_EQ(body["hostName"], "studio");
        EXPECT_EQ(body["readOnly"], true);
    };
    // Some rows pin the order of the checks: DELETE /nowhere gives 405 and not 404, so the method
    // is judged before the path is looked up. The path is percent-decoded before it is matched, so
    // %73tatus reaches status, while a trailing slash or another letter case leads to 404.
    const Case cases[] = {
        // Request line and target.
        {"GET /api/v1/status HTTP/1.1\r\nHost: parent\r\nAccept: */*\r\n\r\n", "200 OK", nullptr, statusBody},
        {"GET  /api/v1/status   HTTP/1.1\r\n\r\n", "200 OK", nullptr, statusBody},
        {"GET /api/v1/status", "200 OK", nullptr, statusBody},
        {"GET /api/v1/%73tatus HTTP/1.1\r\n\r\n", "200 OK", nullptr, statusBody},
        {"GET /api/v1/status?verbose=1#top HTTP/1.1\r\n\r\n", "200 OK", nullptr, statusBody},
        {"GET", "400 Bad Request", "invalid_request"},
        {"GET \r\n/api/v1/status HTTP/1.1\r\n\r\n", "400 Bad Request", "invalid_request"},
        {"", "400 Bad Request", "invalid_request"},
        {"GET /api/v1/status \xff\xfe HTTP/1.1\r\n\r\n", "400 Bad Request", "invalid_request"},
        {"GET /api/v1/status\xc3", "400 Bad Request", "invalid_request"},  // cut inside a character
        {"GET /api/v1/%zz HTTP/1.1\r\n\r\n", "400 Bad Request", "invalid_path"},
        {"GET /api/v1/status<script> HTTP/1.1\r\n\r\n", "400 Bad Request", "invalid_path"},
        {"GET /api/v1/st\xc3\xa4tus HTTP/1.1\r\n\r\n", "400 Bad Request", "invalid_path"},
        {"GET /api/v1/status\n\n", "400 Bad Request", "invalid_path"},
        {"GET /api/v1/status\tHTTP/1.1\r\n\r\n", "400 Bad Request", "invalid_path"},
        // Methods.
        {"POST /api/v1/session/release HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "200 OK", nullptr,
         [](const Json& body) { EXPECT_EQ(body, Json::parse(R"({"released":"true"})")); }},
        {"GET /api/v1/session/release HTTP/1.1\r\n\r\n", "405 Method Not Allowed", "post_required"},
        {"post /api/v1/session/release HTTP/1.1\r\n\r\n", "405 Method Not Allowed", "post_required"},
        {"POST /api/v1/snapshot HTTP/1.1\r\n\r\n", "405 Method Not Allowed", "read_only_get_required"},
        {"get /api/v1/status HTTP/1.1\r\n\r\n", "405 Method Not Allowed", "read_only_get_required"},
        {"DELETE /nowhere HTTP/1.1\r\n\r\n", "405 Method Not Allowed", "read_only_get_required"},
        // Paths.
        {"GET /api/v1/status/ HTTP/1.1\r\n\r\n", "404 Not Found", "not_found"},
        {"GET /API/v1/status HTTP/1.1\r\n\r\n", "404 Not Found", "not_found"},
        {"GET / HTTP/1.1\r\n\r\n", "404 Not Found", "not_found"},
        {"GET api/v1/status HTTP/1.1\r\n\r\n", "404 Not Found", "not_found"},
        {"GET /api/v1/sta", "404 Not Found", "not_found"},  // a request cut short by the peer
        {"GET /api/v1/session/release/x HTTP/1.1\r\n\r\n", "404 Not Found", "not_found"},
        // Data routes.
        {"GET /api/v1/snapshot HTTP/1.1\r\n\r\n", "200 OK", nullptr,
         [](const Json& body) {
             EXPECT_EQ(body["schemaVersion"], 1);
             EXPECT_EQ(body["host"]["name"], "studio");
             EXPECT_EQ(body["aiApplications"].size(), 2u);
             // Two seconds earlier than the time the applications row expects, so mixing up the
             // two sources would show.
             EXPECT_EQ(body["refreshedAt"], "2026-06-01T08:59:58Z");
         }},
        {"GET /api/v1/events HTTP/1.1\r\n\r\n", "200 OK", nullptr,
         [](const Json& body) {
             // With no limit in the query the body reports 100, however few events there are.
             EXPECT_EQ(body["limit"], 100);
             ASSERT_EQ(body["events"].size(), 3u);
             EXPECT_EQ(body["events"][0]["title"], "メモリ使用率が高くなりました");  // newest first
             EXPECT_EQ(body["events"][0]["level"], "WARN");
             EXPECT_EQ(body["events"][0]["detail"], "使用率 90% / 空き 3.2 GB");
         }},
        {"GET /api/v1/events?limit=0 HTTP/1.1\r\n\r\n", "200 OK", nullptr, eventsWith(1, 1)},
        {"GET /api/v1/events?limit=2 HTTP/1.1\r\n\r\n", "200 OK", nullptr, eventsWith(2, 2)},
        {"GET /api/v1/events?limit=50 HTTP/1.1\r\n\r\n", "200 OK", nullptr, eventsWith(50, 3)},
        {"GET /api/v1/events?limit=500 HTTP/1.1\r\n\r\n", "200 OK", nullptr, eventsWith(100, 3)},
        {"GET /api/v1/events?limit=-3 HTTP/1.1\r\n\r\n", "200 OK", nullptr, eventsWith(1, 1)},
        {"GET /api/v1/events?limit=+2 HTTP/1.1\r\n\r\n", "200 OK", nullptr, eventsWith(2, 2)},
        {"GET /api/v1/events?limit=two HTTP/1.1\r\n\r\n", "200 OK", nullptr, eventsWith(100, 3)},
        {"GET /api/v1/events?limit=2.0 HTTP/1.1\r\n\r\n", "200 OK", nullptr, eventsWith(100, 3)},
        {"GET /api/v1/events?limit=%202 HTTP/1.1\r\n\r\n", "200 OK", nullptr, eventsWith(100, 3)},
        {"GET /api/v1/events?limit=+ HTTP/1.1\r\n\r\n", "200 OK", nullptr, eventsWith(100, 3)},
        {"GET /api/v1/events?limit=99999999999999999999 HTTP/1.1\r\n\r\n", "200 OK", nullptr, eventsWith(100, 3)},
        {"GET /api/v1/events?limit= HTTP/1.1\r\n\r\n", "200 OK", nullptr, eventsWith(100, 3)},
        {"GET /api/v1/events?limit HTTP/1.1\r\n\r\n", "200 OK", nullptr, eventsWith(100, 3)},
        {"GET /api/v1/events? HTTP/1.1\r\n\r\n", "200 OK", nullptr, eventsWith(100, 3)},
        {"GET /api/v1/events?LIMIT=2 HTTP/1.1\r\n\r\n", "200 OK", nullptr, eventsWith(100, 3)},
        {"GET /api/v1/events?limit=1&limit=50 HTTP/1.1\r\n\r\n", "200 OK", nullptr, eventsWith(1, 1)},
        {"GET /api/v1/events?other=1&limit=2 HTTP/1.1\r\n\r\n", "200 OK", nullptr, eventsWith(2, 2)},
        {"GET /api/v1/events?l%69mit=2 HTTP/1.1\r\n\r\n", "200 OK", nullptr, eventsWith(2, 2)},
        {"GET /api/v1/history HTTP/1.1\r\n\r\n", "200 OK", nullptr,
         [](const Json& body) { EXPECT_EQ(body["dayKey"], "2026-06-01-AM"); }},
        {"GET /api/v1/applications HTTP/1.1\r\n\r\n", "200 OK", nullptr,
         [](const Json& body) { EXPECT_EQ(body["refreshedAt"], "2026-06-01T09:00:00Z"); }},
        // A figure that is no number is written as one a child reads; a missing history cannot be made.
        {"GET /api/v1/snapshot HTTP/1.1\r\n\r\n", "200 OK", nullptr,
         [](const Json& body) { EXPECT_EQ(body["metrics"]["cpuUsage"], 0.0); }, Sources::nonFiniteSnapshot},
        {"GET /api/v1/status HTTP/1.1\r\n\r\n", "200 OK", nullptr, statusBody, Sources::nonFiniteSnapshot},
        {"GET /api/v1/history HTTP/1.1\r\n\r\n", "500 Internal Server Error", "invalid_route", nullptr,
         Sources::noHistory},
    };

    for (const Case& c : cases) {
        // PrintToString escapes line ends and bytes outside ASCII, which keeps a failing row
        // readable in the log.
        SCOPED_TRACE(testing::Message() << "request: " << testing::PrintToString(std::string(c.request)));
        // Taken afresh for each row, so a source replaced below does not leak into the next one.
        MonitorAPISources sources = parent.sources();
        // Declared ahead of the server because the snapshot callback hands out a reference into
        // it, which has to stay valid while the request is handled.
        test::ParentState broken;
        broken.snapshot.cpuUsage = std::numeric_limits<double>::quiet_NaN();
        if (c.sources == Sources::nonFiniteSnapshot)
            sources.snapshot = [&broken]() -> const LocalMonitorSnapshot& { return broken.snapshot; };
        if (c.sources == Sources::noHistory)
            sources.history = nullptr;
        // The rows use the same device key, so a shared server would carry one row's session into
        // the next.
        MonitorAPIServer server(sources, environment());

        const Response response = unframe(server.handleRequest(QByteArray(c.request), QStringLiteral("10.8.0.2")));
        EXPECT_EQ(response.status, c.status);
        const Json body = parsed(response.body);
        if (c.error) {
            EXPECT_EQ(response.body, std::string(R"({"error":")") + c.error + "\"}");
        } else if (c.check) {
            // A discarded value has no fields to look up, so the row's check must not run on it. A
            // failure here also ends the rows that follow.
            ASSERT_FALSE(body.is_discarded()) << response.body;
            c.check(body);
        }
    }
}

TEST_F(RequestHandling, FramesAnswersByteForByte)
{
    // The length of 24 is 10 bytes for the opening up to the value, 12 for vpn_required and 2 for
    // the closing quote and brace.
    EXPECT_EQ(MonitorAPIServer::jsonErrorResponse("403 Forbidden", QStringLiteral("vpn_required")),
              QByteArray("HTTP/1.1 403 Forbidden\r\n"
                         "Content-Type: application/json; charset=utf-8\r\n"
                         "Content-Length: 24\r\n"
                         "Connection: close\r\n"
                         "\r\n"
                         R"({"error":"vpn_required"})"));
    // Content-Length counts bytes, not characters.
    const QByteArray body = QStringLiteral(R"({"title":"監視を開始しました"})").toUtf8();
    // The title has nine characters of three UTF-8 bytes each, so the body is 10 + 27 + 2 = 39
    // bytes. Counted in characters it would be 21, and a reader would cut the answer short.
    EXPECT_TRUE(MonitorAPIServer::httpResponse("200 OK", body).contains("\r\nContent-Length: 39\r\n"));
    EXPECT_EQ(body.size(), 39);
}

// Follows two devices competing for a single place along one time line: admission at 0 s, expiry
// at 900 s, a block seen at 905 s, and admission again at 1800 s.
TEST_F(RequestHandling, AppliesTheSessionRulesToDataRoutesOnly)
{
    defaults.setValue(MonitorSettings::sessionLimitKey, 1);
    MonitorAPIServer server(parent.sources(), environment());
    // Gathers the counts as they are announced, so the end of the test can check when a change was
    // signalled and not just the final number.
    QList<int> published;
    QObject::connect(&server, &MonitorAPIServer::activeSessionCountChanged, [&](int n) { published << n; });
    const auto get = [&](const char* path, const char* key) {
        return unframe(server.handleRequest(QByteArray("GET ") + path + " HTTP/1.1\r\n\r\n", QString::fromLatin1(key)));
    };
    const auto release = [&](const char* key) {
        return unframe(server.handleRequest("POST /api/v1/session/release HTTP/1.1\r\n\r\n", QString::fromLatin1(key)));
    };
    const QDateTime start = clock.now();
    // Offsets count from the start of the test, not from the previous step, so at(905) is 5
    // seconds after at(900).
    const auto at = [&](int seconds) { clock.set(start.addSecs(seconds)); };

    EXPECT_EQ(get("/api/v1/status", "10.8.0.2").status, "200 OK");
    EXPECT_EQ(server.activeSessionCount(), 1);
    // Refusals and unknown paths never take a place.
    EXPECT_EQ(get("/api/v1/nothing", "10.8.0.3").status, "404 Not Found");
    const Response refused = get("/api/v1/snapshot", "10.8.0.3");
    EXPECT_EQ(refused.status, "503 Service Unavailable");
    EXPECT_EQ(refused.body, R"({"error":"too_many_connections"})");
    // The release of a device without a lease is answered all the same.
    EXPECT_EQ(release("10.8.0.3").body, R"({"released":"true"})");
    EXPECT_EQ(server.activeSessionCount(), 1);

    // Polling every 5 seconds keeps the lease from ending through idleness, which takes 90
    // seconds. What ends it at 900 is therefore its age, however busy the device is.
    for (int t = 5; t < 900; t += 5) {
        at(t);
        ASSERT_EQ(get("/api/v1/events", "10.8.0.2").status, "200 OK") << t;
    }
    at(900);
    // The request that meets the expired lease gets 409 and frees the place; the next one from
    // that device gets 429 instead.
    const Response expired = get("/api/v1/events", "10.8.0.2");
    EXPECT_EQ(expired.status, "409 Conflict");
    EXPECT_EQ(expired.body, R"({"error":"session_expired"})");
    EXPECT_EQ(server.activeSessionCount(), 0);
    at(905);
    const Response blocked = get("/api/v1/status", "10.8.0.2");
    EXPECT_EQ(blocked.status, "429 Too Many Requests");
    EXPECT_EQ(blocked.body, R"({"error":"session_blocked"})");
    // A blocked device may still release; the block stays.
    EXPECT_EQ(release("10.8.0.2").status, "200 OK");
    EXPECT_EQ(get("/api/v1/status", "10.8.0.2").status, "429 Too Many Requests");

    // Another device takes the free place, then gives it back.
    EXPECT_EQ(get("/api/v1/status", "10.8.0.3").status, "200 OK");
    EXPECT_EQ(server.activeSessionCount(), 1);
    EXPECT_EQ(release("10.8.0.3").status, "200 OK");
    EXPECT_EQ(server.activeSessionCount(), 0);
    at(1800);
    // By 900 seconds after the expiry the block is over, and the device is admitted like a new
    // one.
    EXPECT_EQ(get("/api/v1/status", "10.8.0.2").status, "200 OK");
    // In order: the first device admitted, expired, the second admitted, released, the first
    // admitted again. Refusals, and a release without a lease, announce nothing.
    EXPECT_EQ(published, (QList<int>{1, 0, 1, 0, 1}));
}

// The setting is switched off right after the server is built. Polls then run to 3600 seconds,
// four times the age at which an ordinary session ends, and must still be answered with 200.
TEST_F(RequestHandling, ReadsTheLongSessionSettingOnceAtCreation)
{
    defaults.setValue(MonitorSettings::longSessionAllowedKey, true);
    MonitorAPIServer server(parent.sources(), environment());
    defaults.setValue(MonitorSettings::longSessionAllowedKey, false);
    const QDateTime start = clock.now();
    for (int t = 0; t <= 3600; t += 5) {
        clock.set(start.addSecs(t));
        ASSERT_TRUE(server.handleRequest("GET /api/v1/status HTTP/1.1\r\n\r\n", QStringLiteral("10.8.0.2"))
                        .startsWith("HTTP/1.1 200 OK\r\n"))
            << t;
    }
}

TEST_F(RequestHandling, ReadsTheSessionLimitAtEveryAdmission)
{
    defaults.setValue(MonitorSettings::sessionLimitKey, 1);
    MonitorAPIServer server(parent.sources(), environment());
    const auto status = [&](const char* key) {
        return unframe(server.handleRequest("GET /api/v1/status HTTP/1.1\r\n\r\n", QString::fromLatin1(key))).status;
    };
    EXPECT_EQ(status("10.8.0.2"), "200 OK");
    EXPECT_EQ(status("10.8.0.3"), "503 Service Unavailable");
    // Text that is no number falls back to a limit of three. The first device still holds its
    // lease, so two more fit and the fourth address is refused.
    defaults.setValue(MonitorSettings::sessionLimitKey, QStringLiteral("many"));
    EXPECT_EQ(status("10.8.0.3"), "200 OK");
    EXPECT_EQ(status("10.8.0.4"), "200 OK");
    EXPECT_EQ(status("10.8.0.5"), "503 Service Unavailable");
}
