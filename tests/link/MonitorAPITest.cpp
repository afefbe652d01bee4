/*
 * Checks the JSON form of the monitor API's records without a network. Small helpers build a
 * LocalMonitorSnapshot, the tests make records from it, and encodeBody and decodeBody carry them
 * to bytes and back. The refusal tests start from a body known to be good, spoil one place in it
 * and expect a DecodingError, so the good body has to decode before the spoiled ones prove
 * anything. Figures are checked on both sides: the writer brings a bad one into range, the reader
 * refuses it. The last tests work on raw body text, where long strings are cut before parsing. The
 * tests share no state; each builds its own.
 */
#include "app/link/MonitorAPI.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace tarvel;

namespace {

// The milliseconds stay zero, because the written form ends at whole seconds and a time with a
// fraction would not compare equal after a round trip.
QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

// The version and figures are filled in even for a slot that is not running or not available, so a
// test can tell that they are left out because of the flags and not because they were missing.
AIApplicationSnapshot slot(const QString& name, bool running, bool available)
{
    AIApplicationSnapshot s;
    s.appName = name;
    s.isRunning = running;
    s.isAvailable = available;
    s.applicationVersion = QStringLiteral("1.2.3");
    s.cpuUsage = 0.25;
    s.memoryBytes = 123456789;
    return s;
}

// The base state that tests copy and then change in one or two places. Its 8 processors set the
// bounds for CPU figures further down. Both application slots are stopped and runningModels is
// empty, so a response made from it has no model rows until a test adds some.
LocalMonitorSnapshot sampleSnapshot()
{
    LocalMonitorSnapshot s;
    s.hostName = QStringLiteral("studio");
    s.operatingSystem = QStringLiteral("Debian 12");
    s.processorName = QStringLiteral("Ryzen");
    s.cpuUsage = 0.5;
    s.cpuCount = 8;
    s.memoryUsedBytes = 8ull << 30;
    s.memoryTotalBytes = 32ull << 30;
    s.storageUsedBytes = 100ull << 30;
    s.storageTotalBytes = 1000ull << 30;
    s.downloadBytesPerSecond = 1500.5;
    s.uploadBytesPerSecond = 200;
    s.uptime = 3600;
    s.refreshedAt = utc(2026, 12, 17, 4, 49, 23);
    s.chatGPT = slot(QStringLiteral("Codex (Service)"), false, false);
    s.ollama = slot(QStringLiteral("Ollama"), false, false);
    s.memoryPressure = MemoryPressureState::warning;
    s.isAvailable = true;
    return s;
}

// The id doubles as the name, and the optional figures stay unset, so the encoded row has just its
// required keys unless a test fills in more.
RunningAIModel model(const QString& id, const QString& runtime)
{
    RunningAIModel m;
    m.id = id;
    m.name = id;
    m.runtime = runtime;
    return m;
}

// EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value. If no
// body was written, the failure is recorded and an empty body is decoded in its place, so an empty
// optional is not dereferenced.
template <typename Record>
Record roundTrip(const Record& record)
{
    const auto body = encodeBody(record);
    EXPECT_TRUE(body.has_value());
    return decodeBody<Record>(body.value_or(QByteArray()));
}

// Reads the bytes that would be sent and not the record itself, so the tests below see the key
// names, the number forms and which keys are left out. Throws if no body was written.
Json encoded(const auto& record)
{
    return parseJsonBody(encodeBody(record).value());
}

}  // namespace

// Equality after encoding and decoding shows that no field is lost or altered on the way. The
// records hold a mix of set and unset optionals, non-ASCII text and default values.
TEST(MonitorAPIRecords, EveryRecordRoundTrips)
{
    LocalMonitorSnapshot s = sampleSnapshot();
    s.chatGPT = slot(QStringLiteral("Codex (Service)"), true, true);
    RunningAIModel full = model(QStringLiteral("Ollama:llama3"), QStringLiteral("Ollama"));
    // 4 << 50 is 2^52 = 4503599627370496, which 32 bits cannot hold, so a size narrowed anywhere
    // on the way would not compare equal.
    full.sizeBytes = quint64(4) << 50;
    full.contextLength = 8192;
    full.processor = QStringLiteral("100% GPU");
    full.applicationVersion = QStringLiteral("0.5");
    full.cpuUsage = 1.75;
    full.memoryBytes = 42;
    // One model with all its optionals and one with none go through the same body. Neither has the
    // runtime "ChatGPT" and the ChatGPT slot runs, so the response adds the service row behind
    // them as a third.
    s.runningModels = {full, model(QStringLiteral("app:Claude"), QStringLiteral("Claude"))};
    s.unavailableReason = QStringLiteral("まだ");

    const MonitorAPISnapshotResponse snapshot(s);
    EXPECT_EQ(roundTrip(snapshot), snapshot);
    EXPECT_EQ(roundTrip(MonitorAPIStatusResponse(s)), MonitorAPIStatusResponse(s));

    MonitorEvent event;
    event.id = QUuid::createUuid();
    event.time = QStringLiteral("13:45:00");
    event.level = EventLevel::critical;
    event.source = QStringLiteral("メモリ");
    event.title = QStringLiteral("t");
    event.detail = QStringLiteral("d / e");
    MonitorAPIEventsResponse events;
    events.limit = 20;
    events.events = {MonitorAPIEvent(event), MonitorAPIEvent(event)};
    EXPECT_EQ(roundTrip(events), events);

    // Fields not set here keep their defaults, which the reader must also accept for the round
    // trip to succeed.
    MonitorAPIHistorySample sample;
    sample.timestamp = utc(2026, 1, 2, 3, 4, 5);
    sample.cpuUsage = 0.125;
    sample.memoryUsedBytes = 1;
    sample.swapTotalBytes = 9;
    sample.chatGPT = MonitorAPIAIApplication(s.chatGPT);
    sample.ollama = MonitorAPIAIApplication(AIApplicationSnapshot::notRunning(QStringLiteral("Ollama")));
    MonitorAPIHistoryResponse history;
    history.dayKey = QStringLiteral("2026-01-02-00");
    history.recovered = true;
    history.samples = {sample, sample};
    history.events = events.events;
    EXPECT_EQ(roundTrip(history), history);
    EXPECT_EQ(roundTrip(MonitorAPIReleaseResponse()), MonitorAPIReleaseResponse());
}

TEST(MonitorAPIRecords, WritesTheDocumentedForms)
{
    LocalMonitorSnapshot s = sampleSnapshot();
    const Json body = encoded(MonitorAPISnapshotResponse(s));
    EXPECT_EQ(body["schemaVersion"], 1);
    EXPECT_EQ(body["refreshedAt"], "2026-12-17T04:49:23Z");
    // The health stays normal although the memory pressure is warning: a quarter of the memory is
    // used, 8 of 32 GiB.
    EXPECT_EQ(body["health"], "normal");
    EXPECT_EQ(body["metrics"]["memoryPressure"], "warning");
    EXPECT_EQ(body["metrics"]["memoryTotalBytes"], 32ull << 30);
    EXPECT_EQ(body["metrics"]["available"], true);
    ASSERT_EQ(body["aiApplications"].size(), 2u);
    EXPECT_EQ(body["aiApplications"][0]["name"], "Codex (Service)");
    EXPECT_EQ(body["aiApplications"][1]["name"], "Ollama");
    // An unset optional leaves its key out. The next check widens this to the whole body, in which
    // the text null must not occur at all.
    EXPECT_FALSE(body["host"].contains("unavailableReason"));
    EXPECT_FALSE(encodeBody(MonitorAPISnapshotResponse(s))->contains("null"));

    MonitorEvent event;
    // Given in lower case with braces, and expected below in upper case without them.
    event.id = QUuid(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));
    // Set so that the missing "timestamp" key below shows the field is not written, and not merely
    // that it was empty.
    event.timestamp = utc(2026, 1, 1, 0, 0, 0);
    for (auto [level, text] : {std::pair{EventLevel::info, "INFO"}, std::pair{EventLevel::warning, "WARN"},
                               std::pair{EventLevel::critical, "CRITICAL"}}) {
        event.level = level;
        const Json j = encoded(MonitorAPIEvent(event));
        EXPECT_EQ(j["level"], text);
        EXPECT_EQ(j["id"], "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
        EXPECT_FALSE(j.contains("timestamp"));
        EXPECT_FALSE(j.contains("cpuObservation"));
    }

    s.memoryUsedBytes = s.memoryTotalBytes;  // full memory makes the resource health critical
    // The whole object is compared, so a key that is added, dropped or renamed fails here, as well
    // as a changed value.
    const Json status = encoded(MonitorAPIStatusResponse(s));
    EXPECT_EQ(status, Json::parse(R"({"schemaVersion":1,"service":"Tarvel Monitor","apiVersion":"v1","readOnly":true,
        "snapshotAvailable":true,"hostName":"studio","refreshedAt":"2026-12-17T04:49:23Z","health":"critical"})"));
}

TEST(MonitorAPIRecords, AddsTheCodexServiceRowOnlyWhenNoChatGPTRowStandsForIt)
{
    // expectedKeys is in the order of writing and is looked at just for the cases that expect an
    // added row; the others leave it empty.
    struct Case {
        const char* name;
        bool running;
        bool available;
        std::vector<RunningAIModel> models;
        bool expectAdded;
        std::vector<std::string> expectedKeys;
    };
    // Compared as a sequence, so this relies on Json keeping keys in the order they were put in.
    // Sorted keys would begin with applicationVersion.
    const std::vector<std::string> allKeys = {"id", "name", "runtime", "applicationVersion", "cpuUsage", "memoryBytes"};
    const std::vector<Case> cases = {
        {"running, empty list", true, true, {}, true, allKeys},
        {"running but unavailable", true, false, {}, true, {"id", "name", "runtime"}},
        {"ChatGPT row present", true, true, {model("app:ChatGPT", "ChatGPT")}, false, {}},
        {"only a differently-cased row", true, true, {model("app:x", "chatgpt")}, true, allKeys},
        {"not running", false, true, {model("app:Claude", "Claude")}, false, {}},
        {"not running, empty", false, false, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalMonitorSnapshot s = sampleSnapshot();
        s.chatGPT = slot(QStringLiteral("Codex (Service)"), c.running, c.available);
        s.runningModels = c.models;
        const MonitorAPISnapshotResponse response(s);
        ASSERT_EQ(response.aiModels.size(), c.models.size() + (c.expectAdded ? 1 : 0));
        // The state's own models keep their order at the front of the list; an added service row
        // comes after them.
        for (size_t i = 0; i < c.models.size(); ++i)
            EXPECT_EQ(response.aiModels[i].id, c.models[i].id);
        if (!c.expectAdded)
            continue;
        // The added row is the last one, so back() finds it whatever number of models the case
        // has.
        const Json row = encoded(response)["aiModels"].back();
        std::vector<std::string> keys;
        for (auto it = row.begin(); it != row.end(); ++it)
            keys.push_back(it.key());
        EXPECT_EQ(keys, c.expectedKeys);
        EXPECT_EQ(row["id"], "ChatGPT:codex-service");
        EXPECT_EQ(row["name"], "Codex (Service)");
        EXPECT_EQ(row["runtime"], "ChatGPT");
        // For a slot that is not available the key comparison above has already shown that these
        // three are left out, though the slot itself holds values for them.
        if (c.available) {
            EXPECT_EQ(row["applicationVersion"], "1.2.3");
            EXPECT_EQ(row["cpuUsage"], 0.25);
            EXPECT_EQ(row["memoryBytes"], 123456789);
        }
    }
}

TEST(MonitorAPIRecords, ReadsOptionalAndDefaultedFields)
{
    // The unknown key "extra" must not make the record fail, and the six optional fields stay
    // unset when their keys are absent.
    const auto m = decodeBody<MonitorAPIModel>(R"({"id":"a","name":"b","runtime":"c","extra":1})");
    EXPECT_EQ(m.id, "a");
    EXPECT_FALSE(m.sizeBytes || m.contextLength || m.processor || m.applicationVersion || m.cpuUsage || m.memoryBytes);

    // Holds every other figure but no memoryPressure. A missing pressure reads as normal, whereas
    // an unknown name or a number in its place is refused in the test below.
    const QByteArray metricsWithoutPressure = R"({"cpuUsage":0.5,"cpuCount":4,"memoryUsedBytes":1,
        "memoryTotalBytes":2,"storageUsedBytes":3,"storageTotalBytes":4,"downloadBytesPerSecond":5,
        "uploadBytesPerSecond":6,"swapUsedBytes":0,"swapTotalBytes":0,"uptime":7,"available":true})";
    EXPECT_EQ(decodeBody<MonitorAPIMetrics>(metricsWithoutPressure).memoryPressure, MemoryPressureState::normal);

    // Keys in any order, unknown keys ignored.
    const auto event = decodeBody<MonitorAPIEvent>(
        R"({"detail":"d","title":"t","source":"s","level":"ANYTHING","time":"x","id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","new":{}})");
    // The level is kept as the text it came in, with no check against the levels the parent
    // writes.
    EXPECT_EQ(event.level, "ANYTHING");
    EXPECT_EQ(uuidText(event.id), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
}

TEST(MonitorAPIRecords, RejectsBodiesThatAreNotTheRecordsForm)
{
    LocalMonitorSnapshot s = sampleSnapshot();
    // A running slot puts a service row into aiModels, which the cases that change aiModels[0]
    // need. With the sample's stopped slot the array would be empty.
    s.chatGPT = slot(QStringLiteral("Codex (Service)"), true, true);
    const Json good = encoded(MonitorAPISnapshotResponse(s));
    // If the unchanged body did not decode, each case below would throw for that reason and prove
    // nothing about its own change.
    ASSERT_NO_THROW(decodeBody<MonitorAPISnapshotResponse>(QByteArray::fromStdString(good.dump())));

    struct Case {
        const char* name;
        std::function<void(Json&)> change;
    };
    // Each case does one kind of damage: a required key gone, a date in a form other than whole
    // seconds with Z, a value of the wrong JSON type or out of range, or a body that is no object.
    // February 30 has the right form and is refused as a date.
    const std::vector<Case> cases = {
        {"missing refreshedAt", [](Json& j) { j.erase("refreshedAt"); }},
        {"missing host name", [](Json& j) { j["host"].erase("name"); }},
        {"fractional seconds", [](Json& j) { j["refreshedAt"] = "2026-12-17T04:49:23.5Z"; }},
        {"offset instead of Z", [](Json& j) { j["refreshedAt"] = "2026-12-17T04:49:23+00:00"; }},
        {"date only", [](Json& j) { j["refreshedAt"] = "2026-12-17"; }},
        {"impossible date", [](Json& j) { j["refreshedAt"] = "2026-02-30T04:49:23Z"; }},
        {"date as number", [](Json& j) { j["refreshedAt"] = 1700000000; }},
        {"unknown memory pressure", [](Json& j) { j["metrics"]["memoryPressure"] = "high"; }},
        {"memory pressure as number", [](Json& j) { j["metrics"]["memoryPressure"] = 1; }},
        {"negative unsigned", [](Json& j) { j["metrics"]["memoryUsedBytes"] = -1; }},
        {"bool as text", [](Json& j) { j["host"]["available"] = "true"; }},
        {"number as text", [](Json& j) { j["metrics"]["cpuUsage"] = "0.5"; }},
        {"applications not an array", [](Json& j) { j["aiApplications"] = Json::object(); }},
        {"model missing runtime", [](Json& j) { j["aiModels"][0].erase("runtime"); }},
        {"optional with wrong type", [](Json& j) { j["aiModels"][0]["cpuUsage"] = "x"; }},
        {"null required", [](Json& j) { j["health"] = nullptr; }},
        {"not an object", [](Json& j) { j = Json::array(); }},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh copy, so the damage of one does not carry over to the next.
        Json body = good;
        c.change(body);
        const QByteArray text = QByteArray::fromStdString(body.dump());
        EXPECT_THROW(decodeBody<MonitorAPISnapshotResponse>(text), DecodingError) << c.name << ": " << text.constData();
    }

    // The first three are not complete JSON; the last two parse but are no object. Both kinds must
    // surface as DecodingError, so a caller needs to catch just that one type.
    for (const char* text : {"", "{", "{\"schemaVersion\":1,", "null", "[1,2]"})
        EXPECT_THROW(decodeBody<MonitorAPIEventsResponse>(text), DecodingError) << text;
    EXPECT_THROW(decodeBody<MonitorAPIEvent>(
                     R"({"id":"not-a-uuid","time":"x","level":"INFO","source":"s","title":"t","detail":"d"})"),
                 DecodingError);
}

// A parent of 8 processors: whatever one figure of its state says, the body is written, and
// its child reads it.
TEST(MonitorAPIRecords, AFigureThatWentWrongIsWrittenAsOneAChildReads)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Three values that are not finite and one that is finite but negative. Required figures come
    // out as 0 for all four; the optional one of a running model tells the two kinds apart.
    for (const double bad : {nan, inf, -inf, -3.0}) {
        SCOPED_TRACE(bad);
        LocalMonitorSnapshot s = sampleSnapshot();
        s.uptime = bad;
        s.downloadBytesPerSecond = bad;
        s.chatGPT = slot(QStringLiteral("Codex (Service)"), true, true);
        s.chatGPT.cpuUsage = bad;
        s.runningModels = {model("a", "b")};
        s.runningModels[0].cpuUsage = bad;
        // JSON cannot express NaN or infinity, so the figures have to be put right before writing
        // for the child to find numbers where it requires them.
        const std::optional<QByteArray> body = encodeBody(MonitorAPISnapshotResponse(s));
        ASSERT_TRUE(body.has_value());
        const auto read = decodeBody<MonitorAPISnapshotResponse>(*body);
        EXPECT_EQ(read.metrics.uptime, 0.0);
        EXPECT_EQ(read.metrics.downloadBytesPerSecond, 0.0);
        EXPECT_EQ(read.aiApplications[0].cpuUsage, 0.0);
        // An optional figure that is no number is left out; a negative one reads as none used.
        EXPECT_EQ(read.aiModels[0].cpuUsage, std::isfinite(bad) ? std::optional(0.0) : std::nullopt);
    }
    // Past what a machine can have: held to the most a child takes.
    LocalMonitorSnapshot s = sampleSnapshot();
    s.cpuUsage = 1.5;
    s.memoryUsedBytes = quint64(1) << 60;
    s.uploadBytesPerSecond = 5e15;
    s.uptime = 1e300;
    const auto read = decodeBody<MonitorAPISnapshotResponse>(encodeBody(MonitorAPISnapshotResponse(s)).value());
    EXPECT_EQ(read.metrics.cpuUsage, 1.0);
    // 2^60 bytes are held to 2^52. The total stays at 32 GiB, so the used figure is bounded by
    // itself and not by the total beside it.
    EXPECT_EQ(read.metrics.memoryUsedBytes, 4503599627370496u);
    EXPECT_EQ(read.metrics.uploadBytesPerSecond, 1e15);
    EXPECT_EQ(read.metrics.uptime, 1e11);
}

// What a child takes from a parent of 8 processors: each figure at the edge of what a machine
// can have, and just past it. JSON has no NaN; 1e999 is its infinity.
TEST(MonitorAPIRecords, RefusesFiguresNoMachineHas)
{
    LocalMonitorSnapshot s = sampleSnapshot();
    s.chatGPT = slot(QStringLiteral("Codex (Service)"), true, true);
    // Its runtime is not "ChatGPT", so the running slot adds its own row after it and /aiModels/0
    // below still means this model.
    s.runningModels = {model("Ollama:a", "Ollama")};
    s.runningModels[0].sizeBytes = 1;
    s.runningModels[0].contextLength = 1;
    s.runningModels[0].memoryBytes = 1;
    s.runningModels[0].cpuUsage = 0.5;
    const Json good = encoded(MonitorAPISnapshotResponse(s));
    // The value is kept as the text to be sent, since a Json number could not carry all of these:
    // 1e999 has no finite double, and 18446744073709551616 is 2^64, one more than an unsigned
    // 64-bit integer holds.
    struct Case {
        const char* pointer;
        const char* value;
        bool taken;
    };
    // Most bounds come in pairs, the last value taken and the first refused. Memory ends at
    // 4503599627370496 = 2^52, storage at 1152921504606846976 = 2^60, and contextLength at
    // 2147483647, the largest signed 32-bit integer. A minus zero is taken, even for an unsigned
    // field.
    const Case cases[] = {
        {"/metrics/cpuUsage", "1e999", false},
        {"/metrics/cpuUsage", "-1e999", false},
        {"/metrics/cpuUsage", "-0.01", false},
        {"/metrics/cpuUsage", "1.01", false},
        {"/metrics/cpuUsage", "1", true},
        {"/metrics/cpuUsage", "-0", true},
        {"/metrics/cpuUsage", "-0.0", true},
        {"/metrics/cpuCount", "0", false},
        {"/metrics/cpuCount", "-8", false},
        {"/metrics/cpuCount", "8193", false},
        {"/metrics/cpuCount", "8192", true},
        {"/metrics/memoryUsedBytes", "-1", false},
        {"/metrics/memoryUsedBytes", "-0", true},
        {"/metrics/memoryTotalBytes", "4503599627370497", false},
        {"/metrics/memoryTotalBytes", "4503599627370496", true},
        {"/metrics/swapUsedBytes", "18446744073709551616", false},
        {"/metrics/swapTotalBytes", "1e999", false},
        {"/metrics/storageTotalBytes", "1152921504606846977", false},
        {"/metrics/storageTotalBytes", "1152921504606846976", true},
        {"/metrics/storageUsedBytes", "-5", false},
        {"/metrics/downloadBytesPerSecond", "1.000001e15", false},
        {"/metrics/downloadBytesPerSecond", "1e15", true},
        {"/metrics/uploadBytesPerSecond", "-1", false},
        {"/metrics/uptime", "-1", false},
        {"/metrics/uptime", "1e12", false},
        {"/metrics/uptime", "1e999", false},
        // 8 processors give at most 10 CPU-seconds per second.
        {"/aiApplications/0/cpuUsage", "10", true},
        {"/aiApplications/0/cpuUsage", "10.5", false},
        {"/aiApplications/1/cpuUsage", "-0.5", false},
        {"/aiApplications/1/cpuUsage", "1e999", false},
        {"/aiApplications/0/memoryBytes", "-1", false},
        {"/aiApplications/0/memoryBytes", "4503599627370497", false},
        {"/aiModels/0/cpuUsage", "10.5", false},
        {"/aiModels/0/cpuUsage", "-1e999", false},
        {"/aiModels/0/cpuUsage", "10", true},
        {"/aiModels/0/contextLength", "-1", false},
        {"/aiModels/0/contextLength", "2147483648", false},
        {"/aiModels/0/contextLength", "2147483647", true},
        {"/aiModels/0/sizeBytes", "18446744073709551615", false},
        {"/aiModels/0/memoryBytes", "-1", false},
    };
    for (const Case& c : cases) {
        Json body = good;
        // A placeholder string marks the place. Once dumped it stands as "@" with its quotes, and
        // the replacement below swaps quotes and all for the raw number. This needs no other text
        // in the body to be a lone @.
        body[Json::json_pointer(c.pointer)] = "@";
        QByteArray text = QByteArray::fromStdString(body.dump());
        text.replace("\"@\"", c.value);
        SCOPED_TRACE(std::string(c.pointer) + " = " + c.value);
        if (!c.taken) {
            EXPECT_THROW(decodeBody<MonitorAPISnapshotResponse>(text), DecodingError);
            continue;
        }
        const auto read = decodeBody<MonitorAPISnapshotResponse>(text);
        // For the two minus zero cases this shows that the sign is dropped on reading and the
        // child gets a plain 0.
        EXPECT_FALSE(std::signbit(read.metrics.cpuUsage));
    }

    // A history sample's figures are read by the same rule.
    MonitorAPIHistoryResponse history;
    // One sample with default figures is enough, but its timestamp has to be set, as the unchanged
    // body must decode before the spoiled copies are tried.
    history.samples.resize(1);
    history.samples[0].timestamp = utc(2026, 1, 2, 3, 4, 5);
    history.samples[0].chatGPT.cpuUsage = 0.5;
    const Json goodHistory = Json(history);
    ASSERT_NO_THROW(decodeBody<MonitorAPIHistoryResponse>(QByteArray::fromStdString(goodHistory.dump())));
    for (const auto& [pointer, value] : {std::pair{"/samples/0/cpuUsage", "1e999"}, {"/samples/0/swapUsedBytes", "-1"},
                                         {"/samples/0/ollama/cpuUsage", "-0.5"}}) {
        Json body = goodHistory;
        body[Json::json_pointer(pointer)] = "@";
        QByteArray text = QByteArray::fromStdString(body.dump());
        text.replace("\"@\"", value);
        EXPECT_THROW(decodeBody<MonitorAPIHistoryResponse>(text), DecodingError) << pointer << " = " << value;
    }
}

TEST(MonitorAPIRecords, ApplicationsResponseKeepsFieldOrderAndRoundTrips)
{
    const AdditionalAIApplicationsResponse response{
        1,
        {{QStringLiteral("zed"), QStringLiteral("Zed"), true, AdditionalAIApplicationDefinition::MonitoringSupport::presenceOnly,
          QStringLiteral("msg")}},
        QDateTime(QDate(2026, 12, 17), QTime(4, 49, 23), QTimeZone::utc())};
    // Converted directly, without encodeBody, so this test covers the record's own conversion to
    // and from Json.
    const Json j = response;
    // The text is compared and not the parsed object, because only the text shows the order:
    // schemaVersion, applications, refreshedAt is not alphabetical.
    EXPECT_EQ(j.dump(),
              R"({"schemaVersion":1,"applications":[{"id":"zed","displayName":"Zed","isRunning":true,)"
              R"("monitoringSupport":"presenceOnly","supportMessage":"msg"}],"refreshedAt":"2026-12-17T04:49:23Z"})");
    EXPECT_EQ(j.get<AdditionalAIApplicationsResponse>(), response);

    Json wrongSupport = j;
    wrongSupport["applications"][0]["monitoringSupport"] = "cpu";
    EXPECT_THROW(wrongSupport.get<AdditionalAIApplicationsResponse>(), DecodingError);
    // Copied from the good j and not from wrongSupport, so that the missing key is the one thing
    // wrong with it.
    Json missing = j;
    missing["applications"][0].erase("isRunning");
    EXPECT_THROW(missing.get<AdditionalAIApplicationsResponse>(), DecodingError);
}

TEST(MonitorAPIBodies, ErrorAndReleaseAnswers)
{
    EXPECT_EQ(errorBody(QStringLiteral("vpn_required")), QByteArray(R"({"error":"vpn_required"})"));
    EXPECT_EQ(releaseBody(), QByteArray(R"({"released":"true"})"));
    // The release answer carries the text "true" and not a JSON boolean. A reader that asks for a
    // boolean fails, so the record keeps released as a string.
    EXPECT_THROW(json::boolMember(parseJsonBody(releaseBody()), "released"), DecodingError);
    EXPECT_EQ(decodeBody<MonitorAPIReleaseResponse>(releaseBody()).released, "true");
}

// A text of a body longer than 64 KiB as written is cut there before the body is parsed, so
// a body of long texts is never built whole; what is kept is still a text, a character or an
// escape never parted, and what follows the cut text is read as before.
TEST(MonitorAPIBodies, ALongTextIsCutAsWrittenBeforeTheBodyIsRead)
{
    const auto repeated = [](const QByteArray& piece, int count) {
        QByteArray text;
        for (int i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    // The limit of 65536 counts bytes as written, and a piece that does not fit whole is dropped.
    // One x and 32767 two-byte characters make 65535, with no room for another. Six-byte escapes
    // fit 65536 / 6 = 10922 times, twelve-byte pairs 65536 / 12 = 5461 times. The escaped quote
    // lies past the cut and must not be taken for the end of the string, or the y's after it would
    // be left behind as broken JSON.
    const struct {
        const char* name;
        QByteArray written;
        QString kept;
    } cases[] = {
        {"plain", QByteArray(100000, 'x'), QString(65536, u'x')},
        {"two-byte characters across the cut", "x" + repeated("\xc3\xa9", 40000), "x" + QString(32767, u'é')},
        {"escapes counted as written", repeated("\\u00e9", 20000), QString(10922, u'é')},
        {"escaped surrogate pairs never parted", repeated("\\ud83d\\ude00", 10000),
         QString::fromUtf8(repeated("\xf0\x9f\x98\x80", 5461))},
        {"an escaped quote in the cut part", QByteArray(70000, 'x') + "\\\"" + QByteArray(10, 'y'),
         QString(65536, u'x')},
        {"short", "short", QStringLiteral("short")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json body = parseJsonBody(R"({"a":")" + c.written + R"(","b":["c"]})");
        EXPECT_EQ(json::stringMember(body, "a"), c.kept);
        // Reading the member after the long one shows that the cut resumed at the right closing
        // quote.
        EXPECT_EQ(body["b"][0], "c");
    }
}

// Cut at every place a string of mixed pieces can be cut (keys of one byte are kept whole):
// what is kept is always JSON, each text a prefix of the one written, never longer than the
// limit as written.
TEST(MonitorAPIBodies, ACutTextIsAlwaysAPrefixOfTheWrittenOne)
{
    const QByteArray pieces[] = {"a", "\xc3\xa9", "\xe3\x81\x82", "\xf0\x9f\x98\x80", "\\n", "\\\"",
                                 "\\u00e9", "\\ud83d\\ude00"};
    QByteArray written;
    // The index 7i + i/3 modulo 8 starts 0, 7, 6, 6, 5, 4, 4, 3, 2, 2, 1: all eight pieces turn up
    // within eleven steps, some of them twice in a row.
    for (int i = 0; i < 40; ++i)
        written += pieces[(i * 7 + i / 3) % std::size(pieces)];
    // At most 40 pieces of 12 bytes, 480 in all, which is far below the 64 KiB cut, so this is the
    // full text to compare against.
    const QString whole = json::stringMember(parseJsonBody(R"({"a":")" + written + R"("})"), "a");
    // Runs up to the full length, where nothing needs to be cut.
    for (qsizetype limit = 1; limit <= written.size(); ++limit) {
        SCOPED_TRACE(limit);
        QByteArray text = R"({"a":")" + written + R"(","b":")" + written + R"("})";
        cutLongStrings(text, limit);
        const Json body = parseJsonBody(text);
        const QString a = json::stringMember(body, "a");
        EXPECT_TRUE(whole.startsWith(a));
        // The same text stands under both keys, so equal results show that the limit counts anew
        // for each string and that the scan finds its place again after the first cut.
        EXPECT_EQ(json::stringMember(body, "b"), a);
        // The frame {"a":"","b":""} is 15 bytes, and each of the two texts may add up to limit
        // bytes.
        EXPECT_LE(text.size(), 2 * limit + 15);
    }
}

TEST(MonitorAPIBodies, EventsBodyCarriesTheAppliedLimit)
{
    MonitorAPIEventsResponse response;
    // The limit is the one that was applied and not the number of events returned: 50 is written
    // beside 3 events.
    response.limit = 50;
    response.events.resize(3);
    for (auto& e : response.events)
        e.id = QUuid::createUuid();
    const Json j = encoded(response);
    EXPECT_EQ(j["limit"], 50);
    EXPECT_EQ(j["events"].size(), 3u);
}
