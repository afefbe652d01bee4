#include "app/link/MonitorAPI.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace tarvel;

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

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

RunningAIModel model(const QString& id, const QString& runtime)
{
    RunningAIModel m;
    m.id = id;
    m.name = id;
    m.runtime = runtime;
    return m;
}

template <typename Record>
Record roundTrip(const Record& record)
{
    const auto body = encodeBody(record);
    EXPECT_TRUE(body.has_value());
    return decodeBody<Record>(body.value_or(QByteArray()));
}

Json encoded(const auto& record)
{
    return parseJsonBody(encodeBody(record).value());
}

}  // namespace

TEST(MonitorAPIRecords, EveryRecordRoundTrips)
{
    LocalMonitorSnapshot s = sampleSnapshot();
    s.chatGPT = slot(QStringLiteral("Codex (Service)"), true, true);
    RunningAIModel full = model(QStringLiteral("Ollama:llama3"), QStringLiteral("Ollama"));
    full.sizeBytes = std::numeric_limits<quint64>::max();
    full.contextLength = 8192;
    full.processor = QStringLiteral("100% GPU");
    full.applicationVersion = QStringLiteral("0.5");
    full.cpuUsage = 1.75;
    full.memoryBytes = 42;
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
    EXPECT_EQ(body["health"], "normal");
    EXPECT_EQ(body["metrics"]["memoryPressure"], "warning");
    EXPECT_EQ(body["metrics"]["memoryTotalBytes"], 32ull << 30);
    EXPECT_EQ(body["metrics"]["available"], true);
    ASSERT_EQ(body["aiApplications"].size(), 2u);
    EXPECT_EQ(body["aiApplications"][0]["name"], "Codex (Service)");
    EXPECT_EQ(body["aiApplications"][1]["name"], "Ollama");
    EXPECT_FALSE(body["host"].contains("unavailableReason"));
    EXPECT_FALSE(encodeBody(MonitorAPISnapshotResponse(s))->contains("null"));

    MonitorEvent event;
    event.id = QUuid(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));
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
    const Json status = encoded(MonitorAPIStatusResponse(s));
    EXPECT_EQ(status, Json::parse(R"({"schemaVersion":1,"service":"Tarvel Monitor","apiVersion":"v1","readOnly":true,
        "snapshotAvailable":true,"hostName":"studio","refreshedAt":"2026-12-17T04:49:23Z","health":"critical"})"));
}

TEST(MonitorAPIRecords, AddsTheCodexServiceRowOnlyWhenNoChatGPTRowStandsForIt)
{
    struct Case {
        const char* name;
        bool running;
        bool available;
        std::vector<RunningAIModel> models;
        bool expectAdded;
        std::vector<std::string> expectedKeys;
    };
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
        for (size_t i = 0; i < c.models.size(); ++i)
            EXPECT_EQ(response.aiModels[i].id, c.models[i].id);
        if (!c.expectAdded)
            continue;
        const Json row = encoded(response)["aiModels"].back();
        std::vector<std::string> keys;
        for (auto it = row.begin(); it != row.end(); ++it)
            keys.push_back(it.key());
        EXPECT_EQ(keys, c.expectedKeys);
        EXPECT_EQ(row["id"], "ChatGPT:codex-service");
        EXPECT_EQ(row["name"], "Codex (Service)");
        EXPECT_EQ(row["runtime"], "ChatGPT");
        if (c.available) {
            EXPECT_EQ(row["applicationVersion"], "1.2.3");
            EXPECT_EQ(row["cpuUsage"], 0.25);
            EXPECT_EQ(row["memoryBytes"], 123456789);
        }
    }
}

TEST(MonitorAPIRecords, ReadsOptionalAndDefaultedFields)
{
    const auto m = decodeBody<MonitorAPIModel>(R"({"id":"a","name":"b","runtime":"c","extra":1})");
    EXPECT_EQ(m.id, "a");
    EXPECT_FALSE(m.sizeBytes || m.contextLength || m.processor || m.applicationVersion || m.cpuUsage || m.memoryBytes);

    const QByteArray metricsWithoutPressure = R"({"cpuUsage":0.5,"cpuCount":4,"memoryUsedBytes":1,
        "memoryTotalBytes":2,"storageUsedBytes":3,"storageTotalBytes":4,"downloadBytesPerSecond":5,
        "uploadBytesPerSecond":6,"swapUsedBytes":0,"swapTotalBytes":0,"uptime":7,"available":true})";
    EXPECT_EQ(decodeBody<MonitorAPIMetrics>(metricsWithoutPressure).memoryPressure, MemoryPressureState::normal);

    // Keys in any order, unknown keys ignored.
    const auto event = decodeBody<MonitorAPIEvent>(
        R"({"detail":"d","title":"t","source":"s","level":"ANYTHING","time":"x","id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","new":{}})");
    EXPECT_EQ(event.level, "ANYTHING");
    EXPECT_EQ(uuidText(event.id), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
}

TEST(MonitorAPIRecords, RejectsBodiesThatAreNotTheRecordsForm)
{
    LocalMonitorSnapshot s = sampleSnapshot();
    s.chatGPT = slot(QStringLiteral("Codex (Service)"), true, true);
    const Json good = encoded(MonitorAPISnapshotResponse(s));
    ASSERT_NO_THROW(decodeBody<MonitorAPISnapshotResponse>(QByteArray::fromStdString(good.dump())));

    struct Case {
        const char* name;
        std::function<void(Json&)> change;
    };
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
        Json body = good;
        c.change(body);
        const QByteArray text = QByteArray::fromStdString(body.dump());
        EXPECT_THROW(decodeBody<MonitorAPISnapshotResponse>(text), DecodingError) << c.name << ": " << text.constData();
    }

    for (const char* text : {"", "{", "{\"schemaVersion\":1,", "null", "[1,2]"})
        EXPECT_THROW(decodeBody<MonitorAPIEventsResponse>(text), DecodingError) << text;
    EXPECT_THROW(decodeBody<MonitorAPIEvent>(
                     R"({"id":"not-a-uuid","time":"x","level":"INFO","source":"s","title":"t","detail":"d"})"),
                 DecodingError);
}

TEST(MonitorAPIRecords, ABodyWithANonFiniteNumberDoesNotEncode)
{
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        LocalMonitorSnapshot s = sampleSnapshot();
        s.uptime = bad;
        EXPECT_FALSE(encodeBody(MonitorAPISnapshotResponse(s)).has_value()) << bad;
        s = sampleSnapshot();
        s.runningModels = {model("a", "b")};
        s.runningModels[0].cpuUsage = bad;
        EXPECT_FALSE(encodeBody(MonitorAPISnapshotResponse(s)).has_value()) << bad;
    }
}

TEST(MonitorAPIRecords, ApplicationsResponseKeepsFieldOrderAndRoundTrips)
{
    const AdditionalAIApplicationsResponse response{
        1,
        {{QStringLiteral("zed"), QStringLiteral("Zed"), true, AdditionalAIApplicationDefinition::MonitoringSupport::presenceOnly,
          QStringLiteral("msg")}},
        QDateTime(QDate(2026, 12, 17), QTime(4, 49, 23), QTimeZone::utc())};
    const Json j = response;
    EXPECT_EQ(j.dump(),
              R"({"schemaVersion":1,"applications":[{"id":"zed","displayName":"Zed","isRunning":true,)"
              R"("monitoringSupport":"presenceOnly","supportMessage":"msg"}],"refreshedAt":"2026-12-17T04:49:23Z"})");
    EXPECT_EQ(j.get<AdditionalAIApplicationsResponse>(), response);

    Json wrongSupport = j;
    wrongSupport["applications"][0]["monitoringSupport"] = "cpu";
    EXPECT_THROW(wrongSupport.get<AdditionalAIApplicationsResponse>(), DecodingError);
    Json missing = j;
    missing["applications"][0].erase("isRunning");
    EXPECT_THROW(missing.get<AdditionalAIApplicationsResponse>(), DecodingError);
}

TEST(MonitorAPIBodies, ErrorAndReleaseAnswers)
{
    EXPECT_EQ(errorBody(QStringLiteral("vpn_required")), QByteArray(R"({"error":"vpn_required"})"));
    EXPECT_EQ(releaseBody(), QByteArray(R"({"released":"true"})"));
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
    for (int i = 0; i < 40; ++i)
        written += pieces[(i * 7 + i / 3) % std::size(pieces)];
    const QString whole = json::stringMember(parseJsonBody(R"({"a":")" + written + R"("})"), "a");
    for (qsizetype limit = 1; limit <= written.size(); ++limit) {
        SCOPED_TRACE(limit);
        QByteArray text = R"({"a":")" + written + R"(","b":")" + written + R"("})";
        cutLongStrings(text, limit);
        const Json body = parseJsonBody(text);
        const QString a = json::stringMember(body, "a");
        EXPECT_TRUE(whole.startsWith(a));
        EXPECT_EQ(json::stringMember(body, "b"), a);
        EXPECT_LE(text.size(), 2 * limit + 15);
    }
}

TEST(MonitorAPIBodies, EventsBodyCarriesTheAppliedLimit)
{
    MonitorAPIEventsResponse response;
    response.limit = 50;
    response.events.resize(3);
    for (auto& e : response.events)
        e.id = QUuid::createUuid();
    const Json j = encoded(response);
    EXPECT_EQ(j["limit"], 50);
    EXPECT_EQ(j["events"].size(), 3u);
}
