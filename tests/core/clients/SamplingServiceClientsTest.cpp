// The clients of the sampling services over a scripted connection: which completion resumes
// the caller, what is invalidated, which request has which time limit, and how replies
// decode. The same clients against the real services on a bus: tests/services.
#include "app/core/clients/AIProcessServiceClient.h"
#include "app/core/clients/OllamaServiceClient.h"
#include "platform/SamplingServices.h"
#include "tests/support/PendingTask.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// A connection whose outcome the test plays out by hand.
class ScriptedConnection final : public ServiceConnection {
public:
    // The handlers are only stored. The tests call them directly to play an interruption or an
    // invalidation at a chosen moment.
    void setInterruptionHandler(std::function<void()> handler) override { interrupted = std::move(handler); }
    void setInvalidationHandler(std::function<void()> handler) override { invalidated = std::move(handler); }
    void resume() override { resumed = true; }
    bool isUsable() const override { return usable; }
    // Neither callback is called here, so a request stays open until the test calls reply or
    // failure, or the client's own time limit ends it.
    void send(const QString& method, const QVariantList& arguments, std::function<void(const QVariantMap&)> onReply,
              std::function<void(const QString&)> onFailure) override
    {
        sentMethod = method;
        sentArguments = arguments;
        reply = std::move(onReply);
        failure = std::move(onFailure);
    }
    void invalidate() override
    {
        // Every call is counted, but the handler runs only on the first. A test can therefore see
        // a client that invalidates twice, while the client hears of it once.
        ++invalidations;
        if (invalidations == 1 && invalidated) {
            // The copy keeps the function alive while it runs. If the handler led to release() or
            // to a new handler being set, calling the member itself would destroy the code in
            // progress.
            auto handler = invalidated;
            handler();
        }
    }
    // Drops what the handlers hold, as a real connection does when its request is over.
    void release() { interrupted = invalidated = nullptr, reply = nullptr, failure = nullptr; }

    bool usable = true;
    bool resumed = false;
    int invalidations = 0;
    QString sentMethod;
    QVariantList sentArguments;
    // Empty until the client installs them, and empty again after release(). Calling an empty
    // std::function throws, so a test may call one only after the client has set it.
    std::function<void()> interrupted, invalidated;
    std::function<void(const QVariantMap&)> reply;
    std::function<void(const QString&)> failure;
};

class ScriptedConnector final : public ServiceConnector {
public:
    // Each call makes a new connection and replaces last. A test that needs an earlier connection
    // after another request must keep its own pointer to it.
    std::shared_ptr<ServiceConnection> open(const QString& serviceName, const QString& protocol) override
    {
        openedService = serviceName;
        openedProtocol = protocol;
        last = std::make_shared<ScriptedConnection>();
        // Copied at opening, so a test has to change usable on the connector before the client
        // makes its request; a later change does not reach this connection.
        last->usable = usable;
        return last;
    }
    bool usable = true;
    QString openedService, openedProtocol;
    std::shared_ptr<ScriptedConnection> last;
};

// A complete, acceptable reply from which the tests derive their variants. The memory is 2^33
// bytes, or 8 GiB; the cast comes before the shift because 1 << 33 would overflow an int.
QVariantMap applicationReply()
{
    return {{QStringLiteral("isRunning"), true}, {QStringLiteral("isAvailable"), true},
            {QStringLiteral("applicationVersion"), QStringLiteral("1.2.3")}, {QStringLiteral("cpuUsage"), 0.25},
            {QStringLiteral("memoryBytes"), quint64(1) << 33}};
}

using test::collect;
using test::Pending;

class SamplingServiceClients : public ::testing::Test {
protected:
    void SetUp() override { test::application(); }
    // GoogleTest builds a new fixture object for each test, so no connection or recorded name
    // carries over from one test to the next.
    std::shared_ptr<ScriptedConnector> connector = std::make_shared<ScriptedConnector>();
};

TEST_F(SamplingServiceClients, AIRequestSendsTheNameToTheAIProcessService)
{
    AIProcessServiceClient client(connector);
    auto pending = std::make_shared<Pending<QVariantMap>>();
    // The request has been sent by the time collect returns, which is why the connection can be
    // inspected straight away, before any event loop runs.
    collect(client.readPayload(QStringLiteral("Claude")), pending);
    EXPECT_EQ(connector->openedService, QStringLiteral("com.vesk.Tarvel-Monitor.AIProcessSamplerService"));
    EXPECT_EQ(connector->openedProtocol, QStringLiteral("AIProcessSamplerServiceProtocol"));
    EXPECT_TRUE(connector->last->resumed);
    EXPECT_EQ(connector->last->sentMethod, QStringLiteral("readSnapshotFor"));
    EXPECT_EQ(connector->last->sentArguments, QVariantList{QStringLiteral("Claude")});

    connector->last->reply(applicationReply());
    ASSERT_TRUE(test::spinUntil([&] { return pending->result.has_value(); }));
    EXPECT_EQ(pending->result->value(), applicationReply());
    // The reply invalidates the connection; the invalidation handler that follows changes nothing.
    EXPECT_EQ(connector->last->invalidations, 1);
    // Gives a second resume the chance to arrive before the count is checked. Without it the test
    // could pass simply by looking too early.
    test::settle();
    EXPECT_EQ(pending->resumes, 1);
}

TEST_F(SamplingServiceClients, EveryCompletionAfterTheFirstIsIgnored)
{
    struct Case {
        const char* name;
        // The event that should settle the request. Everything played after it must have no effect
        // on the result.
        std::function<void(ScriptedConnection&)> first;
    };
    const Case cases[] = {
        {"interruption, then the invalidation that follows", [](ScriptedConnection& c) { c.interrupted(); }},
        {"invalidation", [](ScriptedConnection& c) { c.invalidated(); }},
        {"error", [](ScriptedConnection& c) { c.failure(QStringLiteral("org.freedesktop.DBus.Error.Failed")); }},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        AIProcessServiceClient client(connector);
        auto pending = std::make_shared<Pending<QVariantMap>>();
        collect(client.readPayload(QStringLiteral("Codex")), pending);
        auto connection = connector->last;
        // The callbacks are copied before the first event, since completing the request may clear
        // those in the connection. The copies let the late events be delivered regardless.
        auto reply = connection->reply;
        auto interrupted = connection->interrupted;
        auto invalidated = connection->invalidated;
        entry.first(*connection);
        // Everything else arrives late, in any order.
        if (invalidated)
            invalidated();
        if (interrupted)
            interrupted();
        reply(applicationReply());
        ASSERT_TRUE(test::spinUntil([&] { return pending->result.has_value(); }));
        test::settle();
        EXPECT_EQ(pending->resumes, 1);
        // There are two levels here: the outer optional says that the caller was resumed, the
        // inner one whether it got a payload. A failure is thus a result that is present but holds
        // nothing.
        EXPECT_FALSE(pending->result->has_value());
        // The cases call the handlers directly and not invalidate(), so the one call counted was
        // made by the client, even where the connection had already reported itself invalid.
        EXPECT_EQ(connection->invalidations, 1);
        // If a callback holds an object that owns this connection, the two keep each other alive.
        // Clearing the callbacks breaks that circle.
        connection->release();
    }
}

TEST_F(SamplingServiceClients, OnlyTheExactCPUStatusNameGetsTheShortLimit)
{
    // The first limit is the short one and the second applies to all other names. They are ten
    // times apart, so the time windows below cannot overlap.
    AIProcessServiceClient client(connector, {60ms, 600ms});
    struct Case {
        QString name;
        // The lower end is included and the upper one is not. The lower ends lie slightly under
        // the limits of 60 and 600 ms to leave room for timer inaccuracy.
        std::chrono::milliseconds atLeast, below;
    };
    // The lower-case spelling must wait for the long limit, which shows that the name is compared
    // with regard to case.
    const Case cases[] = {
        {QStringLiteral("_CPUStatus"), 50ms, 500ms},
        {QStringLiteral("_cpustatus"), 550ms, 5000ms},
        {QStringLiteral("Claude"), 550ms, 5000ms},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name.toStdString());
        QElapsedTimer elapsed;
        // Started before the request, so the measured time covers the whole limit and not just a
        // part of it.
        elapsed.start();
        auto pending = std::make_shared<Pending<QVariantMap>>();
        collect(client.readPayload(entry.name), pending);
        auto connection = connector->last;
        // Nothing answers the request, so only the time limit can complete it.
        ASSERT_TRUE(test::spinUntil([&] { return pending->result.has_value(); }));
        EXPECT_GE(elapsed.elapsed(), entry.atLeast.count());
        EXPECT_LT(elapsed.elapsed(), entry.below.count());
        EXPECT_FALSE(pending->result->has_value());
        EXPECT_EQ(connection->invalidations, 1);
        // The reply that comes after the limit is dropped.
        connection->reply(applicationReply());
        test::settle();
        EXPECT_EQ(pending->resumes, 1);
        connection->release();
    }
}

TEST_F(SamplingServiceClients, AnUnusableConnectionSendsNothing)
{
    // Set before either client opens a connection, because the connector hands the value over at
    // opening.
    connector->usable = false;
    AIProcessServiceClient aiClient(connector);
    EXPECT_FALSE(test::run(aiClient.snapshot(QStringLiteral("Claude"))).has_value());
    EXPECT_TRUE(connector->last->sentMethod.isEmpty());
    // The connection is still given up exactly once, although no request went out on it.
    EXPECT_EQ(connector->last->invalidations, 1);

    OllamaServiceClient ollamaClient(connector);
    EXPECT_FALSE(test::run(ollamaClient.readSnapshot()).has_value());
    // This is a new connection, opened by the second client, so both the method name and the count
    // start afresh.
    EXPECT_TRUE(connector->last->sentMethod.isEmpty());
    EXPECT_EQ(connector->last->invalidations, 1);
}

// A machine of 2 processors gives at most 2.5 CPU-seconds per second, whichever service says it.
TEST_F(SamplingServiceClients, TheMachinesProcessorsBoundWhatAReplyMayUse)
{
    AIProcessServiceClient aiClient(connector, 2, AIProcessServiceClient::Limits());
    OllamaServiceClient ollamaClient(connector, 2);
    // 2.5 is exactly the bound and is accepted, while 2.6 is refused. Binary floating point holds
    // 2.5 exactly, so the comparisons with == below are reliable.
    for (const double cpu : {2.5, 2.6}) {
        SCOPED_TRACE(cpu);
        QVariantMap reply = applicationReply();
        reply.insert(QStringLiteral("cpuUsage"), cpu);

        auto ai = std::make_shared<Pending<AIProcessMonitorSnapshot>>();
        collect(aiClient.snapshot(QStringLiteral("Claude")), ai);
        // The reply has to be given before the second client makes its request, because that
        // request replaces last with another connection.
        connector->last->reply(reply);
        auto ollama = std::make_shared<Pending<OllamaMonitorSnapshot>>();
        collect(ollamaClient.readSnapshot(), ollama);
        connector->last->reply(reply);
        // Both outer optionals must be filled before they are read below. A refused reply also
        // fills them, with an empty inner value.
        ASSERT_TRUE(test::spinUntil([&] { return ai->result && ollama->result; }));
        EXPECT_EQ(ai->result->has_value(), cpu == 2.5);
        EXPECT_EQ(ollama->result->has_value(), cpu == 2.5);
    }
}

TEST_F(SamplingServiceClients, OllamaInvalidatesOnlyAfterAReply)
{
    {
        OllamaServiceClient client(connector);
        auto pending = std::make_shared<Pending<OllamaMonitorSnapshot>>();
        collect(client.readSnapshot(), pending);
        EXPECT_EQ(connector->openedService, QStringLiteral("com.vesk.Tarvel-Monitor.OllamaSamplerService"));
        EXPECT_EQ(connector->last->sentMethod, QStringLiteral("readSnapshot"));
        EXPECT_TRUE(connector->last->sentArguments.isEmpty());
        connector->last->reply(applicationReply());
        ASSERT_TRUE(test::spinUntil([&] { return pending->result.has_value(); }));
        ASSERT_TRUE(pending->result->has_value());
        EXPECT_EQ(pending->result->value().memoryBytes, quint64(1) << 33);
        EXPECT_EQ(connector->last->invalidations, 1);
        connector->last->release();
    }
    // After an interruption or an error the connection is left alone, unlike in the AI process
    // client, which invalidates it once for the same events.
    for (const bool byInterruption : {true, false}) {
        OllamaServiceClient client(connector);
        auto pending = std::make_shared<Pending<OllamaMonitorSnapshot>>();
        collect(client.readSnapshot(), pending);
        auto connection = connector->last;
        if (byInterruption)
            connection->interrupted();
        else
            connection->failure(QStringLiteral("org.freedesktop.DBus.Error.Failed"));
        // A good reply that comes too late must neither replace the failure nor reach the step
        // that invalidates. If it did, the count checked below would be 1.
        connection->reply(applicationReply());
        ASSERT_TRUE(test::spinUntil([&] { return pending->result.has_value(); }));
        test::settle();
        EXPECT_FALSE(pending->result->has_value());
        EXPECT_EQ(pending->resumes, 1);
        EXPECT_EQ(connection->invalidations, 0);
        connection->release();
    }
}

TEST_F(SamplingServiceClients, OllamaRequestIsBoundedToo)
{
    // The limit is passed in to keep the test short. With no answer played, its expiry is the only
    // way for the caller to be resumed.
    OllamaServiceClient client(connector, 80ms);
    auto pending = std::make_shared<Pending<OllamaMonitorSnapshot>>();
    collect(client.readSnapshot(), pending);
    auto connection = connector->last;
    ASSERT_TRUE(test::spinUntil([&] { return pending->result.has_value(); }));
    EXPECT_FALSE(pending->result->has_value());
    // The call the caller gave up on is ended, not left to the bus's own time-out.
    EXPECT_EQ(connection->invalidations, 1);
    connection->reply(applicationReply());
    // Lets anything the late reply may have queued run before the resumes are counted.
    ASSERT_TRUE(test::settle());
    EXPECT_EQ(pending->resumes, 1);
    connection->release();
}

TEST_F(SamplingServiceClients, AFinishStopsTheTimeLimit)
{
    struct Case {
        const char* name;
        // Works on the two reply objects directly, without a client, because the state of the
        // limit is visible only there.
        std::function<void(AIProcessMonitorReplyOnce&, OllamaMonitorReplyOnce&)> finish;
    };
    const Case cases[] = {
        {"reply",
         [](AIProcessMonitorReplyOnce& ai, OllamaMonitorReplyOnce& ollama) {
             ai.finishWithReply(applicationReply());
             ollama.finishWithReply(applicationReply());
         }},
        {"error",
         [](AIProcessMonitorReplyOnce& ai, OllamaMonitorReplyOnce& ollama) {
             ai.finishWithError(QStringLiteral("org.freedesktop.DBus.Error.Failed"));
             ollama.finishWithError(QStringLiteral("org.freedesktop.DBus.Error.Failed"));
         }},
        {"service gone",
         [](AIProcessMonitorReplyOnce& ai, OllamaMonitorReplyOnce& ollama) {
             ai.finishWithoutReply();
             ollama.finishWithoutReply();
         }},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto ai = std::make_shared<AIProcessMonitorReplyOnce>(std::make_shared<ScriptedConnection>());
        auto ollama = std::make_shared<OllamaMonitorReplyOnce>(std::make_shared<ScriptedConnection>());
        // No event loop runs between here and the checks, so neither limit can expire. If one has
        // stopped, the finish stopped it.
        ai->startLimit(3s);
        ollama->startLimit(5s);
        // Confirms that both limits are running first; otherwise the checks after the finish would
        // also pass for limits that had never started.
        ASSERT_TRUE(ai->limitRunning() && ollama->limitRunning());
        entry.finish(*ai, *ollama);
        EXPECT_FALSE(ai->limitRunning());
        EXPECT_FALSE(ollama->limitRunning());
    }
}

TEST(AIProcessMonitorSnapshotDecoding, TakesAnyNumberAndNeedsAllFour)
{
    const QVariantMap good = applicationReply();
    struct Case {
        const char* name;
        QVariantMap payload;
        // Empty means that the whole reply is refused. A bad required field is never replaced by a
        // default.
        std::optional<AIProcessMonitorSnapshot> expected;
    };
    // Returns a copy of the good reply with one key changed, or removed when the value is an
    // invalid QVariant. QVariant() therefore removes the version, while QString() makes a valid
    // variant and stores an empty text.
    auto with = [&](const QString& key, const QVariant& value) {
        QVariantMap payload = good;
        if (value.isValid())
            payload.insert(key, value);
        else
            payload.remove(key);
        return payload;
    };
    const AIProcessMonitorSnapshot decoded{true, true, QStringLiteral("1.2.3"), 0.25, quint64(1) << 33};
    // Only the version may be absent or of the wrong type. The other four must be present, though
    // any numeric type will do: 4096 is read alike from a qint64 and a double, and 1 counts as
    // true. The text "0.5" is refused even though QVariant itself could convert it, so the decoder
    // has to look at the type before converting.
    const Case cases[] = {
        {"well-formed", good, decoded},
        {"empty version is no version", with(QStringLiteral("applicationVersion"), QString()),
         AIProcessMonitorSnapshot{true, true, std::nullopt, 0.25, quint64(1) << 33}},
        {"version of another type is no version", with(QStringLiteral("applicationVersion"), 7),
         AIProcessMonitorSnapshot{true, true, std::nullopt, 0.25, quint64(1) << 33}},
        {"missing version is no version", with(QStringLiteral("applicationVersion"), QVariant()),
         AIProcessMonitorSnapshot{true, true, std::nullopt, 0.25, quint64(1) << 33}},
        {"integer zeros of an unknown name",
         {{QStringLiteral("isRunning"), false}, {QStringLiteral("isAvailable"), false},
          {QStringLiteral("applicationVersion"), QString()}, {QStringLiteral("cpuUsage"), 0},
          {QStringLiteral("memoryBytes"), 0}},
         AIProcessMonitorSnapshot{false, false, std::nullopt, 0.0, 0}},
        {"memory as a signed integer", with(QStringLiteral("memoryBytes"), qint64(4096)),
         AIProcessMonitorSnapshot{true, true, QStringLiteral("1.2.3"), 0.25, 4096}},
        {"memory as a double", with(QStringLiteral("memoryBytes"), 4096.0),
         AIProcessMonitorSnapshot{true, true, QStringLiteral("1.2.3"), 0.25, 4096}},
        {"booleans as integers", with(QStringLiteral("isRunning"), 1),
         AIProcessMonitorSnapshot{true, true, QStringLiteral("1.2.3"), 0.25, quint64(1) << 33}},
        {"missing memory", with(QStringLiteral("memoryBytes"), QVariant()), std::nullopt},
        {"missing running", with(QStringLiteral("isRunning"), QVariant()), std::nullopt},
        {"missing available", with(QStringLiteral("isAvailable"), QVariant()), std::nullopt},
        {"missing cpu", with(QStringLiteral("cpuUsage"), QVariant()), std::nullopt},
        {"cpu as text", with(QStringLiteral("cpuUsage"), QStringLiteral("0.5")), std::nullopt},
        {"memory as a list", with(QStringLiteral("memoryBytes"), QVariantList{1}), std::nullopt},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // With 8 processors the figures used here lie far below the bounds, so a refusal can only
        // come from a missing key or a wrong type.
        EXPECT_EQ(AIProcessMonitorSnapshot::fromPayload(entry.payload, 8), entry.expected);
    }
}

// On a machine of 4 processors: CPU-seconds per second up to 5, bytes up to 4 PiB.
TEST(AIProcessMonitorSnapshotDecoding, RefusesFiguresNoMachineHas)
{
    // Comparisons with NaN are false, so a check that merely asks whether a value is too small or
    // too large would let it through.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // This is 2^52, which a double holds exactly, so the bound can be tested at the same value as
    // an unsigned, a signed and a floating-point number.
    constexpr quint64 pebibytes4 = quint64(4) << 50;
    struct Case {
        const char* key;
        QVariant value;
        std::optional<double> cpu;  // what is read when the reply is taken
        // Filled exactly when cpu is; the checks below rely on the two going together.
        std::optional<quint64> memory;
    };
    // The bounds themselves are accepted: 5.0 passes and 5.01 does not, and 4 PiB passes while one
    // byte more does not. Signed and unsigned extremes are both listed because -1 turns into a
    // huge number when read as unsigned. A double such as 1e300 must be refused before any cast,
    // since converting it to an integer type that cannot hold it is undefined in C++.
    const Case cases[] = {
        {"cpuUsage", nan, std::nullopt, std::nullopt},
        {"cpuUsage", inf, std::nullopt, std::nullopt},
        {"cpuUsage", -inf, std::nullopt, std::nullopt},
        {"cpuUsage", -0.5, std::nullopt, std::nullopt},
        {"cpuUsage", -1, std::nullopt, std::nullopt},
        {"cpuUsage", 1e300, std::nullopt, std::nullopt},
        {"cpuUsage", 5.01, std::nullopt, std::nullopt},
        {"cpuUsage", 5.0, 5.0, quint64(1) << 33},
        {"cpuUsage", 4.2, 4.2, quint64(1) << 33},
        {"cpuUsage", -0.0, 0.0, quint64(1) << 33},
        {"memoryBytes", nan, std::nullopt, std::nullopt},
        {"memoryBytes", inf, std::nullopt, std::nullopt},
        {"memoryBytes", -inf, std::nullopt, std::nullopt},
        {"memoryBytes", -1.0, std::nullopt, std::nullopt},
        {"memoryBytes", qint64(-1), std::nullopt, std::nullopt},
        {"memoryBytes", int(-4096), std::nullopt, std::nullopt},
        {"memoryBytes", std::numeric_limits<quint64>::max(), std::nullopt, std::nullopt},
        {"memoryBytes", 1e300, std::nullopt, std::nullopt},
        {"memoryBytes", double(pebibytes4) * 2, std::nullopt, std::nullopt},
        {"memoryBytes", pebibytes4 + 1, std::nullopt, std::nullopt},
        {"memoryBytes", pebibytes4, 0.25, pebibytes4},
        {"memoryBytes", double(pebibytes4), 0.25, pebibytes4},
        {"memoryBytes", qint64(pebibytes4), 0.25, pebibytes4},
        {"isRunning", nan, std::nullopt, std::nullopt},
        {"isAvailable", inf, std::nullopt, std::nullopt},
    };
    for (const Case& entry : cases) {
        // The type is printed too, because -1 as a qint64 and -1.0 as a double can look the same
        // as text.
        SCOPED_TRACE(::testing::Message() << entry.key << " = " << entry.value.toString().toStdString() << " ("
                                          << entry.value.typeName() << ")");
        QVariantMap payload = applicationReply();
        payload.insert(QString::fromLatin1(entry.key), entry.value);
        const auto decoded = AIProcessMonitorSnapshot::fromPayload(payload, 4);
        // Must be fatal: if a reply were taken against expectation, the lines below would
        // dereference empty optionals.
        ASSERT_EQ(decoded.has_value(), entry.cpu.has_value());
        if (!decoded)
            continue;
        EXPECT_EQ(decoded->cpuUsage, *entry.cpu);
        // -0.0 equals 0.0, so the comparison above cannot tell them apart. The sign bit shows that
        // a negative zero was turned into a plain one.
        EXPECT_FALSE(std::signbit(decoded->cpuUsage));
        EXPECT_EQ(decoded->memoryBytes, *entry.memory);
    }
}

}  // namespace
}  // namespace tarvel
