/*
 * Drives a child runtime through connecting, polling, refreshing and disconnecting, and checks
 * what it publishes and what it sends. The fixture runs a parent API server on loopback and gives
 * the runtime a loader that records requests, holds one back, or sends them to canned servers. Two
 * kinds of time are moved by hand: the parent's clock, which ages sessions, and the pause between
 * the child's polls. Network answers still arrive through the event loop, so a test first moves a
 * pause or calls the runtime, then waits for a poll to end before it looks at the results.
 */
#include "app/link/ChildMonitorRuntime.h"

#include "app/core/http/DirectHTTPReply.h"

#include "app/core/applications/AdditionalAIApplicationMonitor.h"
#include "app/core/MonitorSettings.h"
#include "app/link/MonitorAPIServer.h"
#include "tests/link/CannedHTTPServer.h"
#include "tests/link/HeldReply.h"
#include "tests/support/FileFaults.h"
#include "tests/support/ManualTimers.h"
#include "tests/support/ParentFixture.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tarvel;
using namespace std::chrono_literals;

namespace {

// One request the child sent: method and path with query.
struct Sent {
    QByteArray method;
    QString path;
};

// A child runtime against a real parent: the API server on a free loopback port over a
// local monitor with fake readings and one running catalog application.
class ChildRuntimeAgainstAParent : public test::ParentFixture {
protected:
    void SetUp() override
    {
        ParentFixture::SetUp();
        childDefaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("child.conf")));
        // Fixed to Japanese because the expected messages are the Japanese texts, some of them
        // written out literally. The child has a settings file of its own, so this leaves the
        // parent's `defaults` alone.
        MonitorSettings::setDisplayLanguageText(*childDefaults, QStringLiteral("ja"));
        ParentFixture::startParent();
    }

    void TearDown() override
    {
        // The runtime ends while the server still listens, so that what its end sends can still be
        // answered. The monitor is stopped after the server that reads from it is gone.
        runtime.reset();
        test::settle();
        server.reset();
        monitor->stop();
    }

    // The parent's API server on `port` (0: any free port), its sources changed by `change`.
    void startServer(bool admits = true, const std::function<void(MonitorAPISources&)>& change = {}, quint16 port = 0)
    {
        MonitorAPISources sources = MonitorAPISources::of(*monitor, *presence);
        if (change)
            change(sources);
        // Without this the assignment below would build the new server while the old one still
        // exists, and a fixed `port` would still be taken.
        server.reset();
        server = listeningServer(sources, admits, port);
    }
    // The same parent's server on the same port with other sources.
    void restartServer(const std::function<void(MonitorAPISources&)>& change)
    {
        // Read before the reset, which leaves `server` null. Keeping the port means the address
        // the runtime already holds stays valid, so it meets the new sources without reconnecting.
        const quint16 port = server->listeningPort();
        server.reset();
        startServer(true, change, port);
    }

    // A bare IPv4 address with the parent's port, as a user types it.
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server->listeningPort()); }

    // Replaces the runtime and keeps everything else: `sent` and `pollsEnded` go on counting, so a
    // test that makes a second runtime must clear them or count from where they stand. The
    // interval runs on manual timers and passes only when a test advances `pauses`, while the
    // request timeout is handed on for the requests themselves.
    void makeRuntime(std::chrono::milliseconds interval = 100ms, std::chrono::milliseconds timeout = 10s)
    {
        ChildMonitorRuntimeEnvironment env;
        env.defaults = childDefaults.get();
        env.dataLoader = [this](const QNetworkRequest& request, const QByteArray& method) -> QNetworkReply* {
            const QUrl url = request.url();
            // Rerouted requests leave here before they are recorded or held, so `sentCount`,
            // `sent` and `holdApplications` have no effect on a test that sets `route`.
            if (route) {
                QNetworkRequest routed(request);
                routed.setUrl(route(url));
                return sendDirectRequest(network, routed, method);
            }
            // The query is joined on with its question mark only when there is one, so a recorded
            // path can be compared directly with the constants below.
            sent.push_back({method, url.path() + (url.hasQuery() ? u'?' + url.query() : QString())});
            if (holdApplications && request.url().path().endsWith(u"/applications")) {
                held = new test::HeldReply(network, request, method);
                return held;
            }
            // As the program's loader sends them.
            return sendDirectRequest(network, request, method);
        };
        env.pollInterval = interval;
        env.requestTimeout = timeout;
        env.pauseTimers = pauses.factory();
        pollInterval = interval;
        runtime = std::make_unique<ChildMonitorRuntime>(env);
        // A poll counts as ended when loading turns false, whether it succeeded, failed or was
        // dropped by a disconnect. The start of a poll is not recorded.
        QObject::connect(runtime.get(), &ChildMonitorRuntime::isLoadingChanged, [this](bool loading) {
            if (!loading)
                pollsEnded.push_back(QDateTime::currentMSecsSinceEpoch());
        });
    }

    // Waits until the runtime has ended `count` polls in all.
    bool waitPolls(size_t count, std::chrono::milliseconds timeout = test::patience)
    {
        // `count` is a total, not a number of further polls: to wait for the next one, read
        // `pollsEnded.size()` first and ask for one more.
        return test::spinUntil([&] { return pollsEnded.size() >= count; }, timeout);
    }

    // Ends the loop's pause and waits for the poll it starts to end.
    bool nextLoopPoll()
    {
        // Taken before the pause is moved, so that a poll ending during `advance` is counted too.
        // This needs a pause that is already running, which means the previous poll has ended and
        // the loop goes on.
        const size_t before = pollsEnded.size();
        pauses.advance(pollInterval);
        return waitPolls(before + 1);
    }

    int sentCount(const QByteArray& method, const QString& path) const
    {
        return int(std::count_if(sent.begin(), sent.end(),
                                 [&](const Sent& s) { return s.method == method && s.path == path; }));
    }

    QString childText(const char16_t* key) const
    {
        // The Japanese text is itself the key. The language is read from the child's settings at
        // the time of the call, so it follows a change made within a test.
        return TarvelLocalization(*childDefaults).localized(QString::fromUtf16(key));
    }

    // Lets the polling child's session grow to 15 minutes less one step, a step at a time
    // with polls in between, so that it never looks idle to the parent.
    static constexpr double step = 45;
    void ageSession()
    {
        // With steps of 45 seconds the loop runs for ages 0 to 810, which is 19 times, and leaves
        // the session 855 seconds old; one more step makes it 900. The parent's clock and the
        // child's pause move separately, so each step needs its own polls. A failed assertion here
        // returns from this helper, not from the calling test.
        for (double age = 0; age + step < 900; age += step) {
            clock.advance(step);
            ASSERT_TRUE(nextLoopPoll());
            ASSERT_TRUE(nextLoopPoll());
        }
    }

    // Makes the parent block this device: a request of it once the session is 15 minutes old.
    void blockThisDevice()
    {
        ageSession();
        clock.advance(step);
        // Handed straight to the server with the child's own address, so the parent takes it for
        // the same device. The child has not polled since the last step and learns of the block
        // only at its next poll.
        const QByteArray answer =
            server->handleRequest("GET /api/v1/snapshot HTTP/1.1\r\n\r\n", QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(answer.startsWith("HTTP/1.1 409")) << answer.toStdString();
    }

    std::unique_ptr<UserDefaults> childDefaults;
    std::unique_ptr<MonitorAPIServer> server;
    // The application comes first: network objects made before it never send anything.
    QCoreApplication& app = test::application();
    QNetworkAccessManager network;
    // Before the runtime: its end may still send through them.
    std::unique_ptr<test::CannedHTTPServer> snapshotAnswers, eventAnswers, applicationAnswers;
    // The timers, the records and `route` are declared further down and would be destroyed before
    // the runtime that uses them. That is why `TearDown` ends it explicitly while they still
    // exist.
    std::unique_ptr<ChildMonitorRuntime> runtime;
    // The loop's pause, moved by the tests.
    test::ManualTimers pauses;
    // Set by `makeRuntime`, so that `nextLoopPoll` advances by exactly the pause the current
    // runtime was given.
    std::chrono::milliseconds pollInterval{};
    std::vector<Sent> sent;
    std::vector<qint64> pollsEnded;
    // Must be set before the poll in question sends its applications request, and cleared before a
    // later poll that is to go through.
    bool holdApplications = false;
    // Turns null by itself when the reply is deleted, so waits check the pointer before asking
    // whether it was answered.
    QPointer<test::HeldReply> held;
    // When set, each request goes to the address this gives for it instead.
    std::function<QUrl(const QUrl&)> route;

    // Each path to a server of its own.
    void routeByPath(const test::CannedHTTPServer& snapshots, const test::CannedHTTPServer& eventLists,
                     const test::CannedHTTPServer& applications)
    {
        // The servers are captured by reference and must live as long as the route is used. Paths
        // other than snapshot and events fall to the applications server, a session release among
        // them, and the query is not passed on.
        route = [&](const QUrl& url) {
            const test::CannedHTTPServer& to = url.path().endsWith(u"/snapshot") ? snapshots
                                               : url.path().endsWith(u"/events") ? eventLists
                                                                                 : applications;
            return QUrl(to.baseURL() + url.path());
        };
    }

    // Each answer from a server of its own; the runtime is made and its first poll awaited.
    bool pollOnceAgainst(const MonitorAPISnapshotResponse& snapshot, const MonitorAPIEventsResponse& events,
                         const AdditionalAIApplicationsResponse& catalog)
    {
        snapshotAnswers = std::make_unique<test::CannedHTTPServer>();
        eventAnswers = std::make_unique<test::CannedHTTPServer>();
        applicationAnswers = std::make_unique<test::CannedHTTPServer>();
        snapshotAnswers->answerWith(200, "OK", *encodeBody(snapshot));
        eventAnswers->answerWith(200, "OK", *encodeBody(events));
        applicationAnswers->answerWith(200, "OK", *encodeBody(catalog));
        // The answers are set and the route is in place before the runtime connects, since its
        // first poll starts at once.
        routeByPath(*snapshotAnswers, *eventAnswers, *applicationAnswers);
        makeRuntime(1h);
        // Only the form of this address matters: `route` replaces the host and port of each
        // request, so nothing is sent to port 9.
        runtime->connectTo(QStringLiteral("127.0.0.1:9"));
        return waitPolls(1);
    }
};

const QString snapshotPath = QStringLiteral("/api/v1/snapshot");
const QString eventsPath = QStringLiteral("/api/v1/events?limit=100");
const QString applicationsPath = QStringLiteral("/api/v1/applications");
const QString releasePath = QStringLiteral("/api/v1/session/release");

}  // namespace

// Surrounding blanks go, a missing scheme becomes http and a missing port becomes 48620, while a
// given port, path and query stay. No address results from blank input, a scheme such as ftp, a
// missing host, a blank inside the host, or a port outside 1 to 65535.
TEST(ChildMonitorRuntimeAddress, NormalizesWhatTheUserTypes)
{
    const struct {
        const char* address;
        const char* expected;  // empty: none
    } cases[] = {
        {"10.8.0.2", "http://10.8.0.2:48620"},
        {"  10.8.0.2\n", "http://10.8.0.2:48620"},
        {"10.8.0.2:8080", "http://10.8.0.2:8080"},
        {"https://parent.example", "https://parent.example:48620"},
        {"HTTP://10.8.0.2", "http://10.8.0.2:48620"},
        {"http://10.8.0.2:48620/parent?x=1", "http://10.8.0.2:48620/parent?x=1"},
        {"studio.tail1234.ts.net", "http://studio.tail1234.ts.net:48620"},
        {"", ""},
        {" \t\n", ""},
        {"ftp://10.8.0.2", ""},
        {"10.8.0.2:0", ""},
        {"10.8.0.2:70000", ""},
        {"http://", ""},
        {"http://:48620", ""},
        {"10.8.0 .2", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto url = ChildMonitorRuntime::normalizedBaseURL(QString::fromUtf8(c.address));
        // An empty expectation means that no URL may come back at all, so there is nothing left to
        // compare.
        if (!*c.expected) {
            EXPECT_FALSE(url) << url->toString().toStdString();
            continue;
        }
        ASSERT_TRUE(url);
        EXPECT_EQ(url->toString(), QString::fromUtf8(c.expected));
    }
}

TEST(ChildMonitorRuntimeMessages, OneLocalizedMessagePerError)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("child.conf")));
    // The empty loader is enough because this test never connects; it only asks for messages.
    ChildMonitorRuntime runtime({&defaults, {}, 5s, 10s});
    using Case = MonitorAPIClientError::Case;
    const struct {
        MonitorAPIClientError error;
        const char* ja;
        const char* en;
    } cases[] = {
        {MonitorAPIClientError::of(Case::invalidBaseURL), "親機アドレスの形式を確認してください。", nullptr},
        {MonitorAPIClientError::of(Case::invalidResponse), "親機から不正な応答を受け取りました。", nullptr},
        {MonitorAPIClientError::of(Case::sessionExpired),
         "長時間のモニタリングが継続されたため、接続を解除しました。時間をおいてから再接続してください。", nullptr},
        {MonitorAPIClientError::of(Case::sessionBlocked), "現在は接続できません。時間をおいてから再接続してください。",
         nullptr},
        {MonitorAPIClientError::of(Case::decodingFailed), "親機の応答を読み取れませんでした。", nullptr},
        {MonitorAPIClientError::httpStatus(503), "接続できません。VPN接続または利用可能台数を確認してください。", nullptr},
        {MonitorAPIClientError::httpStatus(403), "接続できません。VPN接続を確認してください。", nullptr},
        {MonitorAPIClientError::httpStatus(404), "親機がHTTP 404を返しました。", "The parent returned HTTP 404."},
        {MonitorAPIClientError::httpStatus(500), "親機がHTTP 500を返しました。", "The parent returned HTTP 500."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ja);
        // The same runtime is asked under both languages, which shows that it reads the setting
        // for each message and does not keep the language it was made with.
        MonitorSettings::setDisplayLanguageText(defaults, QStringLiteral("ja"));
        EXPECT_EQ(runtime.message(c.error), QString::fromUtf8(c.ja));
        MonitorSettings::setDisplayLanguageText(defaults, QStringLiteral("en"));
        const QString english = runtime.message(c.error);
        // Where the table gives no English text, this at least proves that a translation exists
        // and that the Japanese key did not come through unchanged.
        EXPECT_NE(english, QString::fromUtf8(c.ja));
        if (c.en) {
            EXPECT_EQ(english, QString::fromUtf8(c.en));
        }
    }
}

TEST_F(ChildRuntimeAgainstAParent, PollsSnapshotEventsAndApplicationsThenKeepsPolling)
{
    startServer();
    makeRuntime();
    // The blanks around the address are trimmed, but no scheme is added to what `activeBaseURL`
    // reports: it equals the bare address and port.
    runtime->connectTo(QStringLiteral("  ") + address() + QStringLiteral("\n"));
    // Checked before the event loop has run, so `connectTo` itself must start the first poll and
    // not leave it to the pause.
    EXPECT_TRUE(runtime->isLoading());
    EXPECT_EQ(runtime->activeBaseURL(), address());
    ASSERT_TRUE(waitPolls(1));

    ASSERT_TRUE(runtime->snapshot());
    EXPECT_EQ(*runtime->snapshot(), MonitorAPISnapshotResponse(monitor->snapshot()));
    EXPECT_EQ(runtime->lastUpdated(), monitor->snapshot().refreshedAt);
    ASSERT_FALSE(runtime->events().empty());
    // The child asks for at most 100 events, so a parent with more still yields 100 and one with
    // fewer yields all of its own.
    EXPECT_EQ(runtime->events().size(), std::min<size_t>(100, monitor->events().size()));
    EXPECT_EQ(runtime->events().front(), MonitorAPIEvent(monitor->events().front()));
    ASSERT_EQ(runtime->additionalApplications().size(), 1u);
    EXPECT_TRUE(runtime->additionalApplications().front().isRunning);
    EXPECT_FALSE(runtime->errorMessage());
    EXPECT_FALSE(runtime->isLoading());
    EXPECT_TRUE(runtime->isPolling());
    // The three requests of a poll count as one session at the parent, not as three.
    EXPECT_EQ(server->activeSessionCount(), 1);

    // Three requests a poll, the events with their one query item.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sentCount("GET", snapshotPath), 1);
    EXPECT_EQ(sentCount("GET", eventsPath), 1);
    EXPECT_EQ(sentCount("GET", applicationsPath), 1);

    // The loop polls again; a new snapshot of the parent replaces the old one.
    pass(*monitor);
    ASSERT_TRUE(nextLoopPoll());
    ASSERT_TRUE(nextLoopPoll());
    EXPECT_EQ(runtime->lastUpdated(), monitor->snapshot().refreshedAt);
    // After a poll has ended the next one waits for a pause that nobody has advanced, so no poll
    // is half sent here and the total must be a multiple of three.
    EXPECT_EQ(sent.size() % 3, 0u);
}

TEST_F(ChildRuntimeAgainstAParent, TheLoopWaitsForEachPollToEndBeforeItsPause)
{
    startServer();
    makeRuntime(300ms);
    runtime->connectTo(address());
    ASSERT_TRUE(waitPolls(1));

    // The loop's poll is held at its applications request: no further poll starts.
    holdApplications = true;
    pauses.advance(300ms);
    // Waits for the parent's answer as well, so what keeps the poll open from here on is the held
    // reply and not the network.
    ASSERT_TRUE(test::spinUntil([&] { return held && held->answered(); }));
    const size_t sentWhileHeld = sent.size();
    // No pause may run beside a poll. If one did, the hour below would start a second poll while
    // the first is still open.
    EXPECT_EQ(pauses.running(), 0);
    pauses.advance(1h);
    EXPECT_EQ(sent.size(), sentWhileHeld);
    EXPECT_TRUE(runtime->isLoading());

    // The next poll starts a whole pause after the held one ended.
    holdApplications = false;
    held->letThrough();
    ASSERT_TRUE(waitPolls(2));
    // 299 ms and then 1 ms make up the full 300 ms. Had the pause been counted from the start of
    // the held poll, the hour already advanced would have used it up.
    pauses.advance(299ms);
    EXPECT_EQ(sent.size(), sentWhileHeld);
    pauses.advance(1ms);
    ASSERT_TRUE(test::spinUntil([&] { return sent.size() > sentWhileHeld; }));
}

TEST_F(ChildRuntimeAgainstAParent, AMissingApplicationsRouteKeepsTheLastList)
{
    startServer();
    makeRuntime(1h);
    runtime->connectTo(address());
    ASSERT_TRUE(waitPolls(1));
    ASSERT_EQ(runtime->additionalApplications().size(), 1u);

    restartServer([](MonitorAPISources& sources) { sources.applications = nullptr; });
    pass(*monitor);
    // The loop's pause is an hour and nobody advances it, so the second poll can come only from
    // this call.
    runtime->refresh();
    ASSERT_TRUE(waitPolls(2));
    EXPECT_FALSE(runtime->errorMessage());
    // The new pass of the monitor did arrive, so the failed applications request held back neither
    // the snapshot nor the events of the same poll.
    EXPECT_EQ(runtime->lastUpdated(), monitor->snapshot().refreshedAt);
    ASSERT_EQ(runtime->additionalApplications().size(), 1u);
    EXPECT_EQ(runtime->additionalApplications().front().id, QStringLiteral("lm-studio"));
}

TEST_F(ChildRuntimeAgainstAParent, AFailingEventsRequestPublishesNothingOfThatPoll)
{
    startServer();
    makeRuntime(1h);
    runtime->connectTo(address());
    ASSERT_TRUE(waitPolls(1));
    // Copies, since the runtime may replace its own values during the refresh and a reference
    // would then compare the new value with itself.
    const auto before = *runtime->snapshot();
    const auto eventsBefore = runtime->events();

    restartServer([](MonitorAPISources& sources) { sources.events = nullptr; });
    pass(*monitor);
    runtime->refresh();
    ASSERT_TRUE(waitPolls(2));
    EXPECT_EQ(runtime->errorMessage(), QStringLiteral("親機がHTTP 500を返しました。"));
    // The parent has a newer snapshot by now, but a poll without its events is dropped whole.
    // Snapshot, events and update time therefore still belong together, and the address stays
    // active for another try.
    EXPECT_EQ(*runtime->snapshot(), before);
    EXPECT_EQ(runtime->lastUpdated(), before.refreshedAt);
    EXPECT_EQ(runtime->events(), eventsBefore);
    EXPECT_EQ(runtime->activeBaseURL(), address());
}

TEST_F(ChildRuntimeAgainstAParent, AnExpiredSessionEndsTheSessionAndABlockedReconnectSaysSo)
{
    startServer();
    makeRuntime();
    // The end of the session clears the active address. The refresh further down can reconnect
    // only because the address is also stored here.
    childDefaults->setValue(MonitorSettings::parentBaseURLKey, address());
    runtime->connectTo(address());
    ASSERT_TRUE(waitPolls(1));
    ASSERT_TRUE(runtime->isPolling());

    // Fifteen minutes after the session began the parent answers 409.
    ageSession();
    // Takes the session from 855 to 900 seconds with no poll in between, so the next poll is the
    // first to meet the limit.
    clock.advance(step);
    pauses.advance(pollInterval);
    ASSERT_TRUE(test::spinUntil([&] { return runtime->errorMessage().has_value(); }));
    EXPECT_EQ(*runtime->errorMessage(), childText(u"長時間のモニタリングが継続されたため、接続を解除しました。時間をおいてから再接続してください。"));
    EXPECT_FALSE(runtime->snapshot());
    EXPECT_TRUE(runtime->events().empty());
    EXPECT_TRUE(runtime->additionalApplications().empty());
    EXPECT_FALSE(runtime->lastUpdated());
    EXPECT_TRUE(runtime->activeBaseURL().isEmpty());
    EXPECT_FALSE(runtime->isPolling());
    const size_t sentAtEnd = sent.size();
    // The loop must be gone, not just slowed: no pause is left, and even an hour sends nothing.
    EXPECT_EQ(pauses.running(), 0);
    pauses.advance(1h);
    EXPECT_EQ(sent.size(), sentAtEnd);

    // A refresh reconnects with the stored address; the parent's block still holds.
    const size_t before = pollsEnded.size();
    runtime->refresh();
    EXPECT_EQ(runtime->activeBaseURL(), address());
    ASSERT_TRUE(waitPolls(before + 1));
    // The text differs from the first one because the child shows no data now: the parent's
    // refusal is reported as a block and not as a session that has just ended.
    EXPECT_EQ(runtime->errorMessage(), childText(u"現在は接続できません。時間をおいてから再接続してください。"));
    EXPECT_FALSE(runtime->isPolling());
}

TEST_F(ChildRuntimeAgainstAParent, ABlockWhileDataIsShownEndsTheSessionWithoutDataOnlyTellsIt)
{
    startServer();
    makeRuntime();
    runtime->connectTo(address());
    ASSERT_TRUE(waitPolls(1));
    blockThisDevice();
    // The block was set off by the direct request, so this poll finds it already in place. As data
    // is shown, the child reports an expired session and clears everything, address included.
    pauses.advance(pollInterval);
    ASSERT_TRUE(test::spinUntil([&] { return runtime->errorMessage().has_value(); }));
    EXPECT_EQ(*runtime->errorMessage(), childText(u"長時間のモニタリングが継続されたため、接続を解除しました。時間をおいてから再接続してください。"));
    EXPECT_FALSE(runtime->snapshot());
    EXPECT_TRUE(runtime->activeBaseURL().isEmpty());
    EXPECT_FALSE(runtime->isPolling());

    // A new runtime without data: only the blocked message; the address stays for a refresh.
    makeRuntime();
    // The server and its block are unchanged; only the child is new. Without data to clear it
    // tells of the block, keeps the address and starts no loop.
    runtime->connectTo(address());
    ASSERT_TRUE(test::spinUntil([&] { return runtime->errorMessage().has_value(); }));
    EXPECT_EQ(*runtime->errorMessage(), childText(u"現在は接続できません。時間をおいてから再接続してください。"));
    EXPECT_EQ(runtime->activeBaseURL(), address());
    EXPECT_FALSE(runtime->isPolling());
}

TEST_F(ChildRuntimeAgainstAParent, RefusalsShowTheirMessagesAndStartNoLoop)
{
    const struct {
        const char* name;
        bool admits;
        std::function<void()> prepare;
        QString suffix;
        const char16_t* expected;
    } cases[] = {
        {"another device holds the only session", true,
         [this] {
             MonitorSettings::setSessionLimit(*defaults, 1);
             server->handleRequest("GET /api/v1/snapshot HTTP/1.1\r\n\r\n", QStringLiteral("10.8.0.9"));
         },
         QString(), u"接続できません。VPN接続または利用可能台数を確認してください。"},
        {"not through a VPN", false, {}, QString(), u"接続できません。VPN接続を確認してください。"},
        {"a path the parent does not serve", true, {}, QStringLiteral("/parent"), u"親機がHTTP 404を返しました。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the limit of the first case, which would otherwise carry over into the later
        // ones.
        defaults->remove(MonitorSettings::sessionLimitKey);
        startServer(c.admits);
        if (c.prepare)
            c.prepare();
        makeRuntime();
        // Cleared once the new runtime has replaced the old one, so that `waitPolls(1)` waits for
        // this case's poll and is not satisfied by an earlier one.
        pollsEnded.clear();
        runtime->connectTo(address() + c.suffix);
        ASSERT_TRUE(waitPolls(1));
        EXPECT_EQ(runtime->errorMessage(), childText(c.expected));
        EXPECT_FALSE(runtime->snapshot());
        EXPECT_FALSE(runtime->isPolling());
        EXPECT_FALSE(runtime->isLoading());
    }
}

TEST_F(ChildRuntimeAgainstAParent, UnusableAddressesSendNothing)
{
    // No parent server is started: these addresses must be refused before a request is made, and
    // the empty `sent` at the end proves it.
    makeRuntime();
    for (const char* address : {"   ", "ftp://127.0.0.1", "127.0.0.1:0", "127.0.0.1:70000"}) {
        SCOPED_TRACE(address);
        runtime->connectTo(QString::fromLatin1(address));
        test::settle();
        EXPECT_EQ(runtime->errorMessage(), childText(u"親機アドレスの形式を確認してください。"));
        EXPECT_FALSE(runtime->isLoading());
        EXPECT_FALSE(runtime->isPolling());
    }
    EXPECT_TRUE(sent.empty());
    // No parent active and none stored: a refresh only tells the address is missing.
    runtime->disconnectFrom(QString());
    runtime->refresh();
    EXPECT_EQ(runtime->errorMessage(), childText(u"親機アドレスの形式を確認してください。"));
    EXPECT_TRUE(sent.empty());
}

TEST_F(ChildRuntimeAgainstAParent, TransportFailuresKeepTheirCodeAndReadInTheDisplayLanguage)
{
    test::CannedHTTPServer silent;
    silent.stayQuiet();
    // A port that was just listened on and closed again refuses.
    quint16 closedPort = 0;
    {
        // The inner block ends the probe's life and closes its port, and only then is the number
        // used.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    const struct {
        const char* language;
        quint16 port;
        const char16_t* expected;
    } cases[] = {
        {"ja", silent.port(), u"通信エラー（4）: 接続がタイムアウトしました"},
        {"en", silent.port(), u"Network error (4): Connection timed out"},
        {"ja", closedPort, u"通信エラー（1）: 接続が拒否されました"},
        {"en", closedPort, u"Network error (1): Connection refused"},
    };
    // The silent server takes the request and never answers, so only this 200 ms limit ends the
    // poll, with Qt's timeout code 4. The closed port fails by itself with code 1.
    makeRuntime(100ms, 200ms);
    size_t polls = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.port));
        childDefaults->setValue(MonitorSettings::displayLanguageKey, QString::fromLatin1(c.language));
        runtime->connectTo(QStringLiteral("127.0.0.1:%1").arg(c.port));
        // Each case adds exactly one poll, because a first poll that fails starts no loop.
        ASSERT_TRUE(waitPolls(++polls));
        EXPECT_EQ(runtime->errorMessage(), QString::fromUtf16(c.expected));
        EXPECT_FALSE(runtime->isPolling());
    }
}

TEST_F(ChildRuntimeAgainstAParent, AHostileParentGetsNoMoreRowsThanTheViewsShow)
{
    // Far more than a parent sends, each path from a server of its own.
    MonitorAPISnapshotResponse snapshot(monitor->snapshot());
    snapshot.aiModels.assign(5000, snapshot.aiModels.empty() ? MonitorAPIModel() : snapshot.aiModels.front());
    for (size_t i = 0; i < snapshot.aiModels.size(); ++i) {
        // Distinct ids and names make it visible which rows are left, and rule out that rows were
        // merged as duplicates.
        snapshot.aiModels[i].id = QStringLiteral("Ollama:m%1").arg(i);
        snapshot.aiModels[i].name = QStringLiteral("m%1").arg(i);
        snapshot.aiModels[i].runtime = QStringLiteral("Ollama");
    }
    MonitorAPIEventsResponse events;
    events.limit = 100;
    for (int i = 0; i < 5000; ++i) {
        MonitorAPIEvent event;
        event.id = QUuid::createUuid();
        event.time = QStringLiteral("12:00:00");
        event.level = QStringLiteral("INFO");
        event.source = QStringLiteral("Test");
        event.title = QStringLiteral("e%1").arg(i);
        events.events.push_back(event);
    }
    AdditionalAIApplicationsResponse catalog;
    for (int i = 0; i < 5000; ++i)
        catalog.applications.push_back({QStringLiteral("app%1").arg(i), QStringLiteral("App %1").arg(i), true,
                                        AdditionalAIApplicationDefinition::MonitoringSupport::presenceOnly, QString()});
    catalog.refreshedAt = QDateTime::fromSecsSinceEpoch(1798000000, QTimeZone::utc());
    ASSERT_TRUE(pollOnceAgainst(snapshot, events, catalog));
    EXPECT_FALSE(runtime->errorMessage());
    ASSERT_TRUE(runtime->snapshot());
    // Of 5000 rows the first 100 stay in their order, as e0 to e99 show for the events below.
    EXPECT_EQ(runtime->snapshot()->aiModels.size(), 100u);
    EXPECT_EQ(runtime->snapshot()->aiModels.front().name, QStringLiteral("m0"));
    ASSERT_EQ(runtime->events().size(), 100u);
    EXPECT_EQ(runtime->events().front().title, QStringLiteral("e0"));
    EXPECT_EQ(runtime->events().back().title, QStringLiteral("e99"));
    ASSERT_EQ(runtime->additionalApplications().size(), 100u);
    EXPECT_EQ(runtime->additionalApplications().back().displayName, QStringLiteral("App 99"));
}

TEST_F(ChildRuntimeAgainstAParent, AHostileParentsTextsReachTheViewsCleanedAndCut)
{
    const QString huge(1 << 20, u'x');
    // Direction overrides and isolates, an escape sequence, a NUL and U+FFFD.
    const QString dirty = QStringLiteral("\u202Eevil\u2066 \x1b[31mred\u0000\uFFFD!");
    // The override, the isolate, the escape character, the NUL and U+FFFD are gone, while the
    // printable rest of the escape sequence, `[31m`, stays as plain text. Blanks at the ends go
    // too, as the processor name shows.
    const QString clean = QStringLiteral("evil [31mred!");
    MonitorAPISnapshotResponse snapshot(monitor->snapshot());
    snapshot.host.name = huge;
    snapshot.host.operatingSystem = dirty;
    snapshot.host.processorName = QStringLiteral("  ") + dirty + QStringLiteral("  ");
    ASSERT_FALSE(snapshot.aiApplications.empty());
    snapshot.aiApplications.front().name = dirty;
    snapshot.aiApplications.front().applicationVersion = huge;
    MonitorAPIModel model;
    model.id = huge;
    model.name = dirty;
    model.runtime = QStringLiteral("Ollama");
    snapshot.aiModels = {model};
    MonitorAPIEventsResponse events;
    events.limit = 100;
    MonitorAPIEvent event;
    event.id = QUuid::createUuid();
    event.time = QStringLiteral("12:00:00");
    event.level = QStringLiteral("INFO");
    event.source = dirty;
    event.title = huge;
    // The unclean part starts after 1,048,576 characters, far behind the cut, so the expected
    // detail is nothing but 1024 times x.
    event.detail = huge + dirty;
    events.events.push_back(event);
    AdditionalAIApplicationsResponse catalog;
    catalog.applications.push_back({huge, dirty, true,
                                    AdditionalAIApplicationDefinition::MonitoringSupport::presenceOnly, dirty});
    catalog.refreshedAt = QDateTime::fromSecsSinceEpoch(1798000000, QTimeZone::utc());

    ASSERT_TRUE(pollOnceAgainst(snapshot, events, catalog));
    ASSERT_FALSE(runtime->errorMessage()) << runtime->errorMessage()->toStdString();
    ASSERT_TRUE(runtime->snapshot());
    const MonitorAPISnapshotResponse& shown = *runtime->snapshot();
    // The length kept depends on the field: 128 characters for the host name and ids, 64 for a
    // version, 256 for an event title and 1024 for its detail.
    EXPECT_EQ(shown.host.name, QString(128, u'x'));
    EXPECT_EQ(shown.host.operatingSystem, clean);
    EXPECT_EQ(shown.host.processorName, clean);
    EXPECT_EQ(shown.aiApplications.front().name, clean);
    EXPECT_EQ(shown.aiApplications.front().applicationVersion, QString(64, u'x'));
    ASSERT_EQ(shown.aiModels.size(), 1u);
    EXPECT_EQ(shown.aiModels.front().id, QString(128, u'x'));
    EXPECT_EQ(shown.aiModels.front().name, clean);
    ASSERT_EQ(runtime->events().size(), 1u);
    const MonitorAPIEvent& shownEvent = runtime->events().front();
    EXPECT_EQ(shownEvent.source, clean);
    EXPECT_EQ(shownEvent.title, QString(256, u'x'));
    EXPECT_EQ(shownEvent.detail, QString(1024, u'x'));
    ASSERT_EQ(runtime->additionalApplications().size(), 1u);
    const AdditionalAIApplicationStatus& shownApplication = runtime->additionalApplications().front();
    EXPECT_EQ(shownApplication.id, QString(128, u'x'));
    EXPECT_EQ(shownApplication.displayName, clean);
    EXPECT_EQ(shownApplication.supportMessage, clean);
}

TEST_F(ChildRuntimeAgainstAParent, AHostileParentShowsTheInvalidResponseMessageAndKeepsWhatIsShown)
{
    startServer();
    // The 8 MiB answers take their time on a loaded machine; no deadline may end them first.
    makeRuntime(1h, 1h);
    runtime->connectTo(address());
    ASSERT_TRUE(waitPolls(1));
    ASSERT_TRUE(runtime->snapshot());
    const MonitorAPISnapshotResponse shown = *runtime->snapshot();
    const std::vector<MonitorAPIEvent> shownEvents = runtime->events();

    test::CannedHTTPServer hostile;
    // All paths lead to the one server, so each request of a poll gets the same bad answer.
    route = [&](const QUrl& url) { return QUrl(hostile.baseURL() + url.path()); };
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
    // One byte more than 8 MiB. The answer that carries it names no length, so its size shows only
    // while the body is read; the last answer instead announces 1 GiB and sends four bytes.
    const QByteArray over(8 * 1024 * 1024 + 1, '[');
    for (const QByteArray& answer : {QByteArray("SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n"), ok + "\r\n" + over,
                                     ok + "Content-Length: 1073741824\r\n\r\n[[[["}) {
        SCOPED_TRACE(answer.left(40).toStdString());
        hostile.answerWith(answer);
        test::LoggedWarnings qtWarnings("default");
        const size_t before = pollsEnded.size();
        runtime->refresh();
        ASSERT_TRUE(waitPolls(before + 1));
        EXPECT_EQ(runtime->errorMessage(), childText(u"親機から不正な応答を受け取りました。"));
        ASSERT_TRUE(runtime->snapshot());
        // A bad answer replaces nothing: the snapshot and events of the first good poll outlast
        // all three rounds.
        EXPECT_EQ(*runtime->snapshot(), shown);
        EXPECT_EQ(runtime->events(), shownEvents);
        // Gives late work the chance to log its warnings before the list is checked.
        test::settle();
        EXPECT_TRUE(qtWarnings.lines().isEmpty()) << qtWarnings.lines().join(u'\n').toStdString();
    }
}

TEST_F(ChildRuntimeAgainstAParent, ADisconnectDuringAPollDropsItAndReleasesOnce)
{
    startServer();
    makeRuntime(100ms);
    runtime->connectTo(address());
    ASSERT_TRUE(waitPolls(1));
    ASSERT_EQ(server->activeSessionCount(), 1);

    // The loop's next poll: the parent has answered all three, the child has not read them.
    holdApplications = true;
    pauses.advance(100ms);
    ASSERT_TRUE(test::spinUntil([&] { return held && held->answered() && runtime->isLoading(); }));
    pass(*monitor);
    // Taken before the disconnect, which ends the open poll itself. The last check allows exactly
    // one more end, so the dropped poll must not report a second one.
    const size_t ended = pollsEnded.size();
    runtime->disconnectFrom(address());
    EXPECT_FALSE(runtime->isLoading());
    EXPECT_FALSE(runtime->snapshot());
    EXPECT_TRUE(runtime->activeBaseURL().isEmpty());

    // The session disappears because of the release the child sends, not through age: the parent's
    // clock is not moved here.
    ASSERT_TRUE(test::spinUntil([&] { return server->activeSessionCount() == 0; }));
    test::settle();
    EXPECT_EQ(sentCount("POST", releasePath), 1);
    EXPECT_EQ(server->activeSessionCount(), 0);
    EXPECT_FALSE(runtime->snapshot());
    EXPECT_TRUE(runtime->events().empty());
    EXPECT_FALSE(runtime->errorMessage());
    EXPECT_FALSE(runtime->isPolling());
    EXPECT_EQ(pollsEnded.size(), ended + 1);
}

TEST_F(ChildRuntimeAgainstAParent, PollsEveryFiveSecondsByDefault)
{
    startServer();
    // A request gets ten seconds, as the client does on its own.
    EXPECT_EQ(ChildMonitorRuntimeEnvironment{}.requestTimeout, 10s);
    // Passes on the default so that the test depends on its value: 4999 ms must send nothing and
    // one more millisecond must start the poll.
    makeRuntime(ChildMonitorRuntimeEnvironment{}.pollInterval);
    runtime->connectTo(address());
    ASSERT_TRUE(waitPolls(1));
    const size_t firstPoll = sent.size();
    EXPECT_EQ(pauses.running(), 1);
    pauses.advance(4999ms);
    EXPECT_EQ(sent.size(), firstPoll);
    pauses.advance(1ms);
    ASSERT_TRUE(test::spinUntil([&] { return sent.size() > firstPoll; }));
}
