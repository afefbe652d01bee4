/*
 * Drives the client against a canned server on this machine, mostly through a real access manager,
 * and checks what goes over the wire and which result comes back. A typical test sets the parent's
 * answer first, then runs a request to its end and sorts the outcome with the two helpers into a
 * client error or a transport error. Tests that must look at a request while it is still running
 * hold the task themselves, or have its result delivered to a callback, and spin the event loop.
 * Where the network cannot produce the wanted reply, a loader passed to the client supplies one.
 * The server's request list and counters run on through a test, so repeated measurements are taken
 * as differences or from the end of the list.
 */
#include "app/link/MonitorAPI.h"
#include "app/link/MonitorAPIClient.h"

#include "tests/link/CannedHTTPServer.h"
#include "tests/link/MonitorAPITestData.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>

using namespace tarvel;
using namespace std::chrono_literals;
using Case = MonitorAPIClientError::Case;

namespace tarvel {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of the
// error type and not in the unnamed one below. It lets a failed comparison show the case number
// and status.
void PrintTo(const MonitorAPIClientError& e, std::ostream* os)
{
    *os << "case " << int(e.errorCase) << " status " << e.statusCode;
}
}  // namespace tarvel

namespace {

// The tests that send it expect exactly "?limit=100" at the end of the path, so a change here has
// to be made in their expected text too.
const MonitorAPIQueryItems eventsQuery{{QStringLiteral("limit"), QStringLiteral("100")}};

// GoogleTest constructs a new fixture for each test, so no requests, counters or pooled
// connections carry over from one test to the next.
class MonitorAPIClientTest : public ::testing::Test {
protected:
    // Member initialisers run before SetUp, so by this point the application has been obtained
    // through the reference below. That member, not this call, secures the order.
    void SetUp() override { test::application(); }

    // A GET of the snapshot through the access manager, run to its end.
    // The client's deadline, unless a test shows it: longer than any answer here takes on a
    // loaded machine, shorter than the wait of test::run.
    MonitorAPIResult<MonitorAPISnapshotResponse> getSnapshot(const QString& baseURL,
                                                             std::chrono::milliseconds timeout = 45s)
    {
        // The client is local, so its task is run to the end here. Handing the task to the caller
        // would leave it running after its client is gone.
        MonitorAPIClient client(QUrl(baseURL), MonitorAPIClient::networkLoader(network), timeout);
        return test::run(client.get<MonitorAPISnapshotResponse>(QStringLiteral("/api/v1/snapshot")));
    }

    // The application comes first: network objects made before it never send anything.
    QCoreApplication& app = test::application();
    // Clients made in a test body refer to this manager. As a fixture member it outlives them,
    // because the body's locals are destroyed first.
    QNetworkAccessManager network;
    test::CannedHTTPServer parent;
};

std::optional<MonitorAPIClientError> clientErrorOf(const MonitorAPIResult<MonitorAPISnapshotResponse>& result)
{
    // The table of answers compares this with an empty optional for a decoded record, so a success
    // has to give none here.
    return result.clientError();
}

// Takes any of the result types, since the events and release requests return others than the
// snapshot. A value here proves two things at once: the request failed, and it failed in transport
// and not in the client's own checks.
std::optional<MonitorAPITransportError> transportErrorOf(const auto& result)
{
    // Checked first because failure() is read only from a result that has failed.
    if (result.succeeded())
        return std::nullopt;
    if (const auto* error = std::get_if<MonitorAPITransportError>(&result.failure()))
        return *error;
    // A client error ends up here as none, so a test that asserts a transport error fails on it.
    return std::nullopt;
}

// Several tests edit this text by searching for literal fragments such as "name":"studio". They
// depend on how the encoder writes keys and spacing, which is why they check that the fragment was
// found.
QByteArray snapshotBody()
{
    return *encodeBody(MonitorAPISnapshotResponse(test::ParentState().snapshot));
}

}  // namespace

TEST_F(MonitorAPIClientTest, BuildsRequestsUnderTheBaseAddress)
{
    // The rows fix how base and path are joined: a trailing slash is not doubled, a base path is
    // kept in front, a query on the base is dropped and the scheme is lowered. An http address
    // without a host is refused just like another scheme.
    const struct {
        const char* baseURL;
        const char* path;
        MonitorAPIQueryItems query;
        const char* expected;  // empty: invalidBaseURL
    } cases[] = {
        {"http://10.8.0.2:48620", "/api/v1/snapshot", {}, "http://10.8.0.2:48620/api/v1/snapshot"},
        {"http://10.8.0.2:48620/", "/api/v1/snapshot", {}, "http://10.8.0.2:48620/api/v1/snapshot"},
        {"http://10.8.0.2:48620/parent", "/api/v1/snapshot", {}, "http://10.8.0.2:48620/parent/api/v1/snapshot"},
        {"http://10.8.0.2:48620", "/api/v1/events", eventsQuery, "http://10.8.0.2:48620/api/v1/events?limit=100"},
        {"http://10.8.0.2:48620?x=1", "/api/v1/applications", {}, "http://10.8.0.2:48620/api/v1/applications"},
        {"HTTP://10.8.0.2:48620", "/api/v1/snapshot", {}, "http://10.8.0.2:48620/api/v1/snapshot"},
        {"https://parent.example:48620", "/api/v1/snapshot", {}, "https://parent.example:48620/api/v1/snapshot"},
        {"ftp://10.8.0.2:48620", "/api/v1/snapshot", {}, ""},
        {"10.8.0.2", "/api/v1/snapshot", {}, ""},
        {"http:///parent", "/api/v1/snapshot", {}, ""},
        {"", "/api/v1/snapshot", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baseURL);
        MonitorAPIClient client(QUrl(QString::fromLatin1(c.baseURL)), network);
        // Only builds the request. Nothing is sent, so the addresses in the table need not exist.
        const auto request = client.makeRequest(QString::fromLatin1(c.path), c.query);
        if (!*c.expected) {
            ASSERT_TRUE(std::holds_alternative<MonitorAPIClientError>(request));
            // The variant holds either a request or an error, and the type is asserted first
            // because std::get throws on the wrong one.
            EXPECT_EQ(std::get<MonitorAPIClientError>(request), MonitorAPIClientError::of(Case::invalidBaseURL));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<QNetworkRequest>(request));
        const auto& r = std::get<QNetworkRequest>(request);
        EXPECT_EQ(r.url().toString(QUrl::FullyEncoded), QString::fromLatin1(c.expected));
        // Compares the whole list in order, so an additional header fails the test as well as a
        // missing one.
        EXPECT_EQ(r.rawHeaderList(), (QList<QByteArray>{"Accept", "Accept-Encoding"}));
        EXPECT_EQ(r.rawHeader("Accept"), "application/json");
        EXPECT_EQ(r.rawHeader("Accept-Encoding"), "identity");
        // With the manual policy Qt hands a 3xx answer back as it came. The redirect test further
        // down relies on this.
        EXPECT_EQ(r.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(), QNetworkRequest::ManualRedirectPolicy);
        EXPECT_EQ(r.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(), QNetworkRequest::AlwaysNetwork);
    }
}

TEST_F(MonitorAPIClientTest, AnUnusableBaseAddressSendsNothing)
{
    int sent = 0;
    // The address carries the port of the running server, and the loader would really send. A
    // request let out by mistake is therefore seen by the counter.
    MonitorAPIClient client(QUrl(QStringLiteral("ftp://127.0.0.1:%1").arg(parent.port())),
                            [&](const QNetworkRequest& request, const QByteArray& method) {
                                ++sent;
                                return network.sendCustomRequest(request, method);
                            });
    const auto snapshot = test::run(client.get<MonitorAPISnapshotResponse>(QStringLiteral("/api/v1/snapshot")));
    const auto released = test::run(client.releaseSession());
    EXPECT_EQ(snapshot.clientError(), MonitorAPIClientError::of(Case::invalidBaseURL));
    EXPECT_EQ(released.clientError(), MonitorAPIClientError::of(Case::invalidBaseURL));
    // Settling comes before the counts are read, so that a send merely put off to the event loop
    // would still show.
    test::settle();
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(parent.requests().isEmpty());
}

TEST_F(MonitorAPIClientTest, SendsTheRequestOverTheWire)
{
    parent.answerWith(200, "OK", snapshotBody());
    // The added slash checks on the wire what the table above checks on the built request: the
    // request line must begin with a single one.
    const auto result = getSnapshot(parent.baseURL() + QStringLiteral("/"));
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(result.value(), MonitorAPISnapshotResponse(test::ParentState().snapshot));
    // An assertion and not an expectation, because front() on an empty list is undefined.
    ASSERT_EQ(parent.requests().size(), 1);
    const QByteArray& request = parent.requests().front();
    EXPECT_TRUE(request.startsWith("GET /api/v1/snapshot HTTP/1.1\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains("\r\nAccept: application/json\r\n")) << request.toStdString();
    // Nothing compressed is asked for, whatever Qt would ask for on its own.
    EXPECT_TRUE(request.contains("\r\nAccept-Encoding: identity\r\n")) << request.toStdString();
    EXPECT_FALSE(request.contains("gzip")) << request.toStdString();

    MonitorAPIClient client(QUrl(parent.baseURL()), network);
    // The result is not looked at. What counts is that the query reaches the request line.
    test::run(client.get<MonitorAPIEventsResponse>(QStringLiteral("/api/v1/events"), eventsQuery));
    ASSERT_EQ(parent.requests().size(), 2);
    EXPECT_TRUE(parent.requests().back().startsWith("GET /api/v1/events?limit=100 HTTP/1.1\r\n"));
}

TEST_F(MonitorAPIClientTest, MapsTheParentsAnswers)
{
    // A timestamp with fractions of a second is refused by the decoder, although the rest of the
    // record is valid.
    QByteArray fractional = snapshotBody();
    fractional.replace("T08:59:58Z", "T08:59:58.250Z");
    // Had the replacement found nothing, the case below would serve the plain snapshot and fail
    // for a misleading reason.
    ASSERT_NE(fractional, snapshotBody());

    // For a failed status the body is searched for the two session errors and otherwise the status
    // is reported, even when the body names another error or is no JSON. With status 200 the body
    // has to be the record: a session error sent with 200 is a decoding failure.
    const struct {
        int status;
        const char* reason;
        QByteArray body;
        std::optional<MonitorAPIClientError> expected;  // none: decoded
    } cases[] = {
        {200, "OK", snapshotBody(), std::nullopt},
        {503, "Service Unavailable", R"({"error":"too_many_connections"})", MonitorAPIClientError::httpStatus(503)},
        {409, "Conflict", R"({"error":"session_expired"})", MonitorAPIClientError::of(Case::sessionExpired)},
        {429, "Too Many Requests", R"({"error":"session_blocked"})", MonitorAPIClientError::of(Case::sessionBlocked)},
        // Only the body tells the session errors apart, not the status.
        {400, "Bad Request", R"({"error":"session_blocked"})", MonitorAPIClientError::of(Case::sessionBlocked)},
        {403, "Forbidden", R"({"error":"vpn_required"})", MonitorAPIClientError::httpStatus(403)},
        {404, "Not Found", "<html>not here</html>", MonitorAPIClientError::httpStatus(404)},
        {500, "Internal Server Error", R"({"error":"invalid_route"})", MonitorAPIClientError::httpStatus(500)},
        {500, "Internal Server Error", R"({"error":17})", MonitorAPIClientError::httpStatus(500)},
        {200, "OK", fractional, MonitorAPIClientError::of(Case::decodingFailed)},
        {200, "OK", R"({"error":"session_expired"})", MonitorAPIClientError::of(Case::decodingFailed)},
        {200, "OK", "", MonitorAPIClientError::of(Case::decodingFailed)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body.left(60).toStdString());
        parent.answerWith(c.status, c.reason, c.body);
        const auto result = getSnapshot(parent.baseURL());
        // Success is expected exactly when the row names no error. The next check then tells which
        // failure it was.
        EXPECT_EQ(result.succeeded(), !c.expected);
        EXPECT_EQ(clientErrorOf(result), c.expected);
    }
}

TEST_F(MonitorAPIClientTest, AnAnswerThatIsNotHTTPIsAnInvalidResponse)
{
    // A reply that carries no HTTP status.
    MonitorAPIClient client(QUrl(parent.baseURL()), [&](const QNetworkRequest&, const QByteArray&) {
        return network.get(QNetworkRequest(QUrl(QStringLiteral("data:application/json,%7B%7D"))));
    });
    // The data URL yields the body {} without an HTTP status attribute. The missing status must be
    // noticed before decoding, or this would come back as decodingFailed.
    const auto result = test::run(client.get<MonitorAPISnapshotResponse>(QStringLiteral("/api/v1/snapshot")));
    EXPECT_EQ(result.clientError(), MonitorAPIClientError::of(Case::invalidResponse));

    // Peers that speak another protocol, or close without a word.
    for (const QByteArray& garbage : {QByteArray("SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n"),
                                      QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11),
                                      QByteArray()}) {
        // Traced as hex because one entry is unprintable and one is empty. The unprintable one is
        // given with its length of 11 because it contains zero bytes, where a plain literal would
        // be cut short.
        SCOPED_TRACE(garbage.toHex().toStdString());
        parent.answerWith(garbage);
        EXPECT_EQ(clientErrorOf(getSnapshot(parent.baseURL())), MonitorAPIClientError::of(Case::invalidResponse));
    }
}

TEST_F(MonitorAPIClientTest, RefusesABodyPastItsBoundWithoutHoldingIt)
{
    // 8 MiB, or 8388608 bytes. It has to agree with the client's own limit, as the tests sit
    // exactly on it and one byte above.
    const qint64 bound = 8 * 1024 * 1024;
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
    const QByteArray over(bound + 1, ' ');
    // The rows are the ways a reader can learn a body's size: announced in the header, counted as
    // it arrives, summed over chunks (the size line here reads 800001 in hex), or known only when
    // the connection closes.
    const struct {
        const char* name;
        QByteArray answer;
        bool drips;
    } cases[] = {
        // Announced: refused on its header, although its body never comes.
        {"announced length", head + "Content-Length: 1073741824\r\n\r\n{", true},
        {"one byte too many", head + "Content-Length: " + QByteArray::number(over.size()) + "\r\n\r\n" + over, false},
        {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(over.size(), 16) + "\r\n" + over +
                        "\r\n0\r\n\r\n", false},
        {"until closed", head + "\r\n" + over, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The announced length is 2^30 bytes, 128 times the bound. Sent this slowly the body
        // cannot complete before the deadline, so waiting for it would give a timeout and not the
        // expected invalidResponse.
        if (c.drips)
            parent.dripAfter(c.answer, 1s);
        else
            parent.answerWith(c.answer);
        EXPECT_EQ(clientErrorOf(getSnapshot(parent.baseURL())), MonitorAPIClientError::of(Case::invalidResponse));
    }
    // A body of exactly the bound is read (and then fails only as the wrong record).
    const QByteArray exact(bound, ' ');
    // The bound itself is allowed: 8388608 spaces get as far as the decoder, which the different
    // error proves.
    parent.answerWith(head + "Content-Length: " + QByteArray::number(exact.size()) + "\r\n\r\n" + exact);
    EXPECT_EQ(clientErrorOf(getSnapshot(parent.baseURL())), MonitorAPIClientError::of(Case::decodingFailed));
}

TEST_F(MonitorAPIClientTest, ADrippingAnswerEndsAtTheTotalDeadline)
{
    // Data keeps coming well within the 400 ms, so a timeout that starts again on each arrival
    // would not end this request. Only a deadline counted from the start does.
    parent.dripAfter("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n", 20ms);
    QElapsedTimer elapsed;
    elapsed.start();
    const auto timedOut = transportErrorOf(getSnapshot(parent.baseURL(), 400ms));
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->code, QNetworkReply::TimeoutError);
    // Far above 400 ms to leave room for a slow machine, yet far below the time the announced body
    // would take.
    EXPECT_LT(elapsed.elapsed(), 5000);
}

TEST_F(MonitorAPIClientTest, ARedirectIsShownAsItsStatusAndNeverFollowed)
{
    test::CannedHTTPServer elsewhere(QHostAddress(QStringLiteral("127.0.0.2")));
    // Without a listening server the final check would pass because nothing could be received, so
    // the test stops here.
    ASSERT_NE(elsewhere.port(), 0);
    // A valid snapshot waits at the target. A followed redirect would succeed and fail the
    // comparison in the loop, besides leaving a request here.
    elsewhere.answerWith(200, "OK", snapshotBody());
    for (const int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        parent.answerWith("HTTP/1.1 " + QByteArray::number(status) + " Moved\r\nLocation: " +
                          elsewhere.baseURL().toUtf8() + "/api/v1/snapshot\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n");
        EXPECT_EQ(clientErrorOf(getSnapshot(parent.baseURL())), MonitorAPIClientError::httpStatus(status));
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(MonitorAPIClientTest, ReleasesTheSessionByStatusAlone)
{
    MonitorAPIClient client(QUrl(parent.baseURL()), network);
    // A body that does not parse must not turn an accepted release into a failure.
    parent.answerWith(200, "OK", "not json at all");
    EXPECT_TRUE(test::run(client.releaseSession()).succeeded());
    ASSERT_EQ(parent.requests().size(), 1);
    EXPECT_TRUE(parent.requests().front().startsWith("POST /api/v1/session/release HTTP/1.1\r\n"))
        << parent.requests().front().toStdString();

    const struct {
        int status;
        QByteArray body;
    } failures[] = {{503, R"({"error":"too_many_connections"})"}, {409, R"({"error":"session_expired"})"}};
    // The 409 row shows the difference from get: the same session_expired body gives
    // sessionExpired there, but here the result stays httpStatus(409).
    for (const auto& f : failures) {
        parent.answerWith(f.status, "Refused", f.body);
        EXPECT_EQ(test::run(client.releaseSession()).clientError(), MonitorAPIClientError::httpStatus(f.status));
    }
}

TEST_F(MonitorAPIClientTest, PassesTransportFailuresThrough)
{
    // The system picks a free port, and the probe closes it again when the lambda returns. A
    // connection to it is then refused, as long as no other process takes the port in between.
    const quint16 closedPort = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }();
    const auto refused = transportErrorOf(getSnapshot(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, QNetworkReply::ConnectionRefusedError);
    EXPECT_FALSE(refused->description.isEmpty());

    parent.stayQuiet();
    const auto timedOut = transportErrorOf(getSnapshot(parent.baseURL(), 200ms));
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->code, QNetworkReply::TimeoutError);
    // Aborting a Qt reply reports it as cancelled. A request ended by its deadline must still read
    // as a timeout, or callers would mistake it for their own cancel.
    EXPECT_FALSE(timedOut->isCancellation());
}

TEST_F(MonitorAPIClientTest, CancelEndsEveryRunningRequestAsCancelled)
{
    parent.stayQuiet();
    MonitorAPIClient client(QUrl(parent.baseURL()), network);
    auto snapshot = client.get<MonitorAPISnapshotResponse>(QStringLiteral("/api/v1/snapshot"));
    auto events = client.get<MonitorAPIEventsResponse>(QStringLiteral("/api/v1/events"), eventsQuery);
    // QCoro tasks start when they are created, so both requests travel before either is awaited.
    // Waiting for both to arrive makes sure that cancel meets two running requests and not ones
    // still to be sent.
    ASSERT_TRUE(test::spinUntil([&] { return parent.requests().size() == 2; }));
    client.cancel();
    // Both tasks are awaited only after the cancel. Awaiting one before it would wait on a server
    // that does not answer.
    const auto first = transportErrorOf(test::run(std::move(snapshot)));
    const auto second = transportErrorOf(test::run(std::move(events)));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->isCancellation());
    EXPECT_TRUE(second->isCancellation());
    // Nothing more goes out once cancelled.
    const auto later = transportErrorOf(test::run(client.releaseSession()));
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->isCancellation());
    // Still the two from before: the release was answered as cancelled without reaching the
    // server.
    EXPECT_EQ(parent.requests().size(), 2);
}

TEST_F(MonitorAPIClientTest, TimesOutAfterTenSecondsByDefault)
{
    parent.stayQuiet();
    // No timeout is passed, as the default is what this test measures.
    MonitorAPIClient client(QUrl(parent.baseURL()), network);
    QElapsedTimer elapsed;
    elapsed.start();
    std::optional<MonitorAPIResult<MonitorAPISnapshotResponse>> result;
    // The result goes to a callback because the test has to look twice, once before the deadline
    // and once after. test::run would return only at the end.
    QCoro::connect(client.get<MonitorAPISnapshotResponse>(QStringLiteral("/api/v1/snapshot")), &network,
                   [&](MonitorAPIResult<MonitorAPISnapshotResponse> r) { result.emplace(std::move(r)); });
    // Expected to run out: at nine seconds the request must still be waiting. The second wait adds
    // six, which makes the 15 s limit.
    test::spinUntil([&] { return result.has_value(); }, 9s);
    EXPECT_FALSE(result) << "ended after " << elapsed.elapsed() << " ms";
    // Ended by 15 s: a user waits ten seconds, not half as long again.
    ASSERT_TRUE(test::spinUntil([&] { return result.has_value(); }, 6s)) << "still waiting after 15 s";
    const auto timedOut = transportErrorOf(*result);
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->code, QNetworkReply::TimeoutError);
}

TEST_F(MonitorAPIClientTest, RefusesAnEncodedBodyAndKeepsNoConnection)
{
    const QByteArray snapshot = snapshotBody();
    // Even a body that is a valid snapshot is refused when a coding is named, so the decision
    // rests on the header and not on whether the bytes would decode.
    const struct {
        const char* name;
        QByteArray coding;
        QByteArray body;
    } cases[] = {
        // Qt would fail to inflate this one and never finish its reply.
        {"gzip that does not inflate", "gzip", "not gzip at all"},
        {"deflate", "deflate", "\x78\x9c\x03\x00\x00\x00\x00\x01"},
        {"br", "br", snapshot},
        {"an unknown coding", "x-tarvel", snapshot},
    };
    // More answers than Qt keeps connections to one host: a refused answer holds none.
    for (int round = 0; round < 2; ++round) {
        // Two rounds of four make eight refused answers, against the six connections Qt opens to
        // one host. If each refusal kept its connection, the seventh request would have none left.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The answer does not ask for the connection to be closed, so giving it up is left to
            // the client.
            parent.answerWith("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: " + c.coding +
                              "\r\nContent-Length: " + QByteArray::number(c.body.size()) + "\r\n\r\n" + c.body);
            // A request stuck in Qt's queue would end after 3 s as a transport error, which gives
            // no client error and so fails here.
            EXPECT_EQ(clientErrorOf(getSnapshot(parent.baseURL(), 3s)), MonitorAPIClientError::of(Case::invalidResponse));
        }
    }
    parent.answerWith(200, "OK", snapshot);
    EXPECT_TRUE(getSnapshot(parent.baseURL(), 3s).succeeded());
}

TEST_F(MonitorAPIClientTest, StopsTakingAChunkAtTheBodyBound)
{
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    // One chunk announced as 2^60 bytes that the peer sends for as long as it is taken, and
    // the same as an endless run of chunks.
    for (const QByteArray& opening : {QByteArray("1000000000000000\r\n"), QByteArray("10000\r\n")}) {
        // The first opening is hexadecimal for 2^60, a single chunk that cannot end in practice.
        // The second announces 65536 bytes. A limit checked only between chunks would hold for the
        // second and not for the first.
        SCOPED_TRACE(opening.toStdString());
        // Both counters add up over the server's life, so each pass notes where it starts.
        const qint64 sentBefore = parent.bytesSent();
        const int closedBefore = parent.closedConnections();
        parent.streamAfter(head + opening);
        EXPECT_EQ(clientErrorOf(getSnapshot(parent.baseURL(), 20s)), MonitorAPIClientError::of(Case::invalidResponse));
        // The connection is closed at the bound, not read on.
        ASSERT_TRUE(test::spinUntil([&] { return parent.closedConnections() > closedBefore; }, 10s));
        // Eight times the body bound. The margin is for bytes the server has written that still
        // lie in socket buffers when the client closes.
        EXPECT_LT(parent.bytesSent() - sentBefore, 64 * 1024 * 1024);
    }
}

// Answers shaped to break a reader, each followed by a valid one: the request ends well within
// its deadline, with the record or a failure, and the next answer is shown.
TEST_F(MonitorAPIClientTest, EachHostileShapeEndsAndTheNextAnswerIsShown)
{
    const QByteArray body = snapshotBody();
    // The length is taken from the edited text, so a case fails for its content and not for a
    // wrong length.
    const auto ok = [](const QByteArray& text) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
               QByteArray::number(text.size()) + "\r\n\r\n" + text;
    };
    // Works on a copy, leaving the shared body as it was for the next case. A fragment that is not
    // found is reported, since the replacement would then do nothing and a valid snapshot would be
    // served.
    const auto with = [&](const char* from, const QByteArray& to) {
        EXPECT_TRUE(body.contains(from)) << from;
        return QByteArray(body).replace(from, to);
    };
    // Ends with a correct length and body, so only the number of header lines stands between this
    // answer and success.
    QByteArray headerLines = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 100000; ++i)
        headerLines += "X-Line: " + QByteArray::number(i) + "\r\n";
    headerLines += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    enum class Serve { once, streamed, reset };
    // The values sit at the edges of what can be read: 1e999 is beyond a double, and
    // 18446744073709551616 is one more than 64 unsigned bits hold. The raw NUL text is given with
    // its length of 12 so that the literal is not cut at the zero. In the reset case the 16 bytes
    // of the first chunk (10 in hex) are complete, and the connection breaks inside the next size
    // line.
    const struct {
        const char* name;
        Serve serve;
        QByteArray bytes;
        bool shown;  // the record itself is read from it
    } cases[] = {
        {"HTTP/1.0, the body ended by the close", Serve::once, "HTTP/1.0 200 OK\r\n\r\n" + body, true},
        {"100,000 header lines", Serve::once, headerLines, false},
        {"one header line without end", Serve::streamed, "HTTP/1.1 200 OK\r\nX-Long: ", false},
        {"a status line without end", Serve::streamed, "HTTP/1.1 200 ", false},
        {"a lone surrogate escape", Serve::once, ok(with("\"name\":\"studio\"", "\"name\":\"\\ud800\"")), false},
        {"an escaped NUL", Serve::once, ok(with("\"name\":\"studio\"", "\"name\":\"a\\u0000b\"")), true},
        {"a raw NUL", Serve::once, ok(with("\"name\":\"studio\"", QByteArray("\"name\":\"a\0b\"", 12))), false},
        {"1e999", Serve::once, ok(with("\"memoryUsedBytes\":8589934592", "\"memoryUsedBytes\":1e999")), false},
        {"-0", Serve::once, ok(with("\"memoryUsedBytes\":8589934592", "\"memoryUsedBytes\":-0")), true},
        {"2^64", Serve::once, ok(with("\"memoryUsedBytes\":8589934592", "\"memoryUsedBytes\":18446744073709551616")),
         false},
        // Of a key given twice the last counts.
        {"a key twice, the good one last", Serve::once,
         ok(with("\"schemaVersion\":1", "\"schemaVersion\":\"one\",\"schemaVersion\":1")), true},
        {"a key twice, the good one first", Serve::once,
         ok(with("\"schemaVersion\":1", "\"schemaVersion\":1,\"schemaVersion\":\"one\"")), false},
        {"a valid answer followed by megabytes", Serve::streamed, ok(body), true},
        {"a reset within the chunk framing", Serve::reset,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n{\"schemaVersion\"\r\n8", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read before the answer is set up, so that everything sent for this case is counted.
        const qint64 sentBefore = parent.bytesSent();
        switch (c.serve) {
        case Serve::once: parent.answerWith(c.bytes); break;
        case Serve::streamed: parent.streamAfter(c.bytes); break;
        case Serve::reset: parent.resetAfter(c.bytes); break;
        }
        QElapsedTimer elapsed;
        elapsed.start();
        const auto result = getSnapshot(parent.baseURL(), 20s);
        // Below the 20 s given to the request: the case has to end by itself, not through the
        // deadline.
        EXPECT_LT(elapsed.elapsed(), 15000);
        EXPECT_EQ(result.succeeded(), c.shown);
        // Only here does the server go on sending for as long as it is read. The valid answer is
        // among these cases: its Content-Length ends it, and what follows must not be taken in.
        if (c.serve == Serve::streamed) {
            EXPECT_LT(parent.bytesSent() - sentBefore, 64 * 1024 * 1024);
        }

        parent.answerWith(200, "OK", body);
        // Uses the same access manager, so a connection left with stray bytes from the case before
        // would show up here.
        const auto next = getSnapshot(parent.baseURL());
        ASSERT_TRUE(next.succeeded());
        EXPECT_EQ(next.value().host.name, "studio");
    }
}

// A reply that reports an error and then never finishes, as Qt's does when it fails to
// inflate a body.
class StuckReply final : public QNetworkReply {
public:
    explicit StuckReply(const QNetworkRequest& request)
    {
        setRequest(request);
        setUrl(request.url());
        // A device must be open before it can be read. setFinished is not called anywhere in this
        // class, so the reply counts as running for good.
        open(QIODevice::ReadOnly);
        // Queued, so the error is raised from the event loop, after the loader has returned the
        // reply. Emitted straight from the constructor it would reach nobody, as no one can be
        // connected yet.
        QMetaObject::invokeMethod(
            this,
            [this] {
                setError(ProtocolFailure, QStringLiteral("Decompression failed"));
                emit errorOccurred(ProtocolFailure);
            },
            Qt::QueuedConnection);
    }
    // Aborting does not finish this reply either, so a client that aborts and then waits for
    // finished would hang.
    void abort() override {}

protected:
    // Zero means nothing to read at the moment. A value of -1 would report the end of the data or
    // an error.
    qint64 readData(char*, qint64) override { return 0; }
};

TEST_F(MonitorAPIClientTest, EndsAReplyThatNeverFinishesAtItsDeadline)
{
    // Becomes null when the reply is destroyed, which lets the last check see the deletion without
    // owning the reply.
    QPointer<QNetworkReply> stuck;
    MonitorAPIClient client(QUrl(parent.baseURL()),
                            [&](const QNetworkRequest& request, const QByteArray&) -> QNetworkReply* {
                                stuck = new StuckReply(request);
                                return stuck;
                            },
                            300ms);
    std::optional<MonitorAPIResult<MonitorAPISnapshotResponse>> result;
    QCoro::connect(client.get<MonitorAPISnapshotResponse>(QStringLiteral("/api/v1/snapshot")), &network,
                   [&](MonitorAPIResult<MonitorAPISnapshotResponse> r) { result.emplace(std::move(r)); });
    // Far longer than the client's 300 ms, so this wait runs out only if the deadline does not
    // work.
    ASSERT_TRUE(test::spinUntil([&] { return result.has_value(); }, 10s));
    const auto timedOut = transportErrorOf(*result);
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->code, QNetworkReply::TimeoutError);
    // And the reply, with whatever request it holds, is gone.
    EXPECT_TRUE(test::spinUntil([&] { return stuck.isNull(); }, 10s));
}

TEST_F(MonitorAPIClientTest, RefusesBodiesShapedBeyondWhatTheRecordsNeed)
{
    QByteArray snapshot = snapshotBody();
    // The closing brace is taken off so that one more key can be added to the record, and
    // withExtra puts it back.
    ASSERT_TRUE(snapshot.endsWith('}'));
    snapshot.chop(1);
    const auto withExtra = [&](const QByteArray& extra) { return snapshot + ",\"extra\":" + extra + "}"; };
    // A count of 2 gives {"k0":0,"k1":0}. The names all differ, so the number of keys holds
    // however duplicates are treated.
    const auto keys = [](int count) {
        QByteArray object = "{";
        for (int i = 0; i < count; ++i)
            object += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":0";
        return object + "}";
    };
    // One zero and 250,000 more make the 250,001 values. The text is only about half a megabyte,
    // well under the body bound, so it is refused for its number of values and not for its size.
    QByteArray manyValues = "[0";
    for (int i = 0; i < 250000; ++i)
        manyValues += ",0";
    manyValues += "]";
    // The record's own object counts as the first level, so seven brackets make eight. The rows
    // come in pairs on either side of a limit, apart from the last, and a refusal is a decoding
    // failure because the body was read in full.
    const struct {
        const char* name;
        QByteArray body;
        bool decodes;
    } cases[] = {
        // Beside the record's own keys, where a decoder that ignores unknown keys would take them.
        {"eight levels deep", withExtra("[[[[[[[0]]]]]]]"), true},
        {"nine levels deep", withExtra("[[[[[[[[0]]]]]]]]"), false},
        {"64 keys in one object", withExtra(keys(64)), true},
        {"65 keys in one object", withExtra(keys(65)), false},
        {"250,001 values", withExtra(manyValues), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parent.answerWith(200, "OK", c.body);
        const auto result = getSnapshot(parent.baseURL(), 8s);
        if (c.decodes)
            EXPECT_TRUE(result.succeeded());
        else
            EXPECT_EQ(clientErrorOf(result), MonitorAPIClientError::of(Case::decodingFailed));
    }
}

// A body within the bound may take a good part of a second to walk: the answer is decoded on
// the client's decoding thread while the calling thread's event loop runs on. With that thread
// held, an answer taken whole stays undecoded; let go, it is decoded as before, an error body
// included.
TEST_F(MonitorAPIClientTest, DecodesAnswersAwayFromTheCallingThread)
{
    const struct {
        const char* name;
        int status;
        QByteArray body;
    } cases[] = {
        {"a snapshot", 200, snapshotBody()},
        {"an error body", 409, R"({"error":"session_expired"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at zero, so the job below blocks in acquire until release is called.
        QSemaphore held;
        std::atomic<bool> holding = false;
        // One blocked job is enough only while the pool has a single thread. With more of them the
        // answer would be decoded on another, and the test would fail.
        MonitorAPIClient::decodingPool().start([&] {
            holding = true;
            held.acquire();
        });
        // Let go whatever happens, or the pool would wait for it at exit.
        auto release = qScopeGuard([&] { held.release(); });
        // The guard is dismissed first, so the semaphore is released once and not again at the end
        // of the scope.
        const auto letGo = [&] {
            release.dismiss();
            held.release();
        };
        // Starting a job does not mean it is running yet. The request goes out only after the
        // thread is known to be held.
        ASSERT_TRUE(test::spinUntil([&] { return holding.load(); }, 10s));
        parent.answerWith(c.status, "OK", c.body);
        // Noted before the request is sent, so that its close cannot be missed.
        const int closed = parent.closedConnections();
        MonitorAPIClient client(QUrl(parent.baseURL()), MonitorAPIClient::networkLoader(network), 45s);
        auto task = client.get<MonitorAPISnapshotResponse>(QStringLiteral("/api/v1/snapshot"));
        // The closed connection is the sign that the answer has been taken, which leaves decoding
        // as the step still to come.
        const bool taken = test::spinUntil([&] { return parent.closedConnections() > closed; }, 10s);
        const bool settled = test::settle();
        // Read before letting go, since afterwards the decoding could finish at once and the value
        // would say nothing.
        const bool decodedMeanwhile = task.isReady();
        // Comes before the assertions because a failed one returns immediately. The task and the
        // client, declared after the guard, would then be destroyed while the thread was still
        // held.
        letGo();
        ASSERT_TRUE(taken);
        ASSERT_TRUE(settled);
        EXPECT_FALSE(decodedMeanwhile);
        const auto result = test::run(std::move(task));
        // The 409 row shows that an error body takes the same way through the pool and is still
        // recognised as a session error.
        if (c.status == 200)
            EXPECT_TRUE(result.succeeded());
        else
            EXPECT_EQ(clientErrorOf(result), MonitorAPIClientError::of(Case::sessionExpired));
    }
}
