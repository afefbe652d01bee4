/*
 * Pins down the monitor's plain records: the health a snapshot derives from its figures, the JSON
 * read and written for event levels, events and processor observations, and the clock text of an
 * event. The tests build a record or decode a short JSON text and compare it with fixed values;
 * JSON that breaks the rules must end in a DecodingError. The clock test changes the TZ variable
 * of the whole process and leaves it at Asia/Tokyo, which is why the times here are built with an
 * explicit UTC zone.
 */
#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/events/MonitorEvent.h"
#include "app/core/SystemTimeZone.h"
#include "app/core/MonitorSettings.h"
#include "app/core/texts/TarvelLanguage.h"
#include "app/core/texts/TarvelLocalization.h"
#include "platform/UserDefaults.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// Both totals are 1000, so a fraction turns into thousandths: 0.93 is stored as 930 used bytes of
// 1000. Fields not named here keep their defaults.
LocalMonitorSnapshot snapshotWith(double storage, double memory, quint64 swap, LocalMonitorHealth cpu)
{
    LocalMonitorSnapshot s;
    s.storageTotalBytes = 1000;
    s.storageUsedBytes = quint64(storage * 1000);
    s.memoryTotalBytes = 1000;
    s.memoryUsedBytes = quint64(memory * 1000);
    s.swapUsedBytes = swap;
    s.cpuHealth = cpu;
    return s;
}

TEST(LocalMonitorSnapshotRecord, ResourceHealth)
{
    using H = LocalMonitorHealth;
    // The worst single finding decides. Memory at 950 of 1000 is critical even though the five
    // bytes of swap alone would give a warning, and a processor warning or critical state comes
    // through when the other figures are low.
    struct Case {
        const char* name;
        LocalMonitorSnapshot snapshot;
        H expected;
    } cases[] = {
        {"all low", snapshotWith(0.5, 0.5, 0, H::normal), H::normal},
        {"storage 0.93", snapshotWith(0.93, 0.5, 0, H::normal), H::warning},
        {"one byte of swap", snapshotWith(0.1, 0.1, 1, H::normal), H::warning},
        {"memory 0.85", snapshotWith(0.1, 0.85, 0, H::normal), H::warning},
        {"memory 0.95 beats everything", snapshotWith(0.1, 0.95, 5, H::normal), H::critical},
        {"storage 0.95", snapshotWith(0.95, 0.1, 0, H::normal), H::critical},
        {"cpu warning", snapshotWith(0.1, 0.1, 0, H::warning), H::warning},
        {"cpu critical", snapshotWith(0.1, 0.1, 0, H::critical), H::critical},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.snapshot.resourceHealth(), c.expected) << c.name;

    // The other inputs are low, so a result above normal could come from the pressure alone.
    LocalMonitorSnapshot pressured = snapshotWith(0.1, 0.1, 0, H::normal);
    pressured.memoryPressure = MemoryPressureState::critical;
    EXPECT_EQ(pressured.resourceHealth(), H::normal) << "memory pressure takes no part";
}

TEST(LocalMonitorSnapshotRecord, ZeroTotalsGiveZeroFractions)
{
    // The totals stay at zero while ten bytes are in use; a plain division would give infinity
    // instead of 0.
    LocalMonitorSnapshot s;
    s.storageUsedBytes = 10;
    s.memoryUsedBytes = 10;
    EXPECT_EQ(s.storageFraction(), 0);
    EXPECT_EQ(s.memoryFraction(), 0);
    // Used comes first, then total: 30 of 20 would be 1.5, and the result is capped at 1.
    EXPECT_EQ(useFraction(30, 20), 1.0);
}

TEST(LocalMonitorSnapshotRecord, PlaceholderIsUnavailableWithTheGivenHostAndLanguage)
{
    tarvel::test::application();
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.conf")));
    tarvel::test::FakeHostInfo host;
    host.memoryBytes = 8ull << 30;
    const QDateTime now(QDate(2026, 5, 1), QTime(9, 0), QTimeZone::utc());

    defaults.setValue(MonitorSettings::displayLanguageKey, QStringLiteral("ja"));
    const LocalMonitorSnapshot p = LocalMonitorSnapshot::placeholder(host, TarvelLocalization(defaults), now);
    EXPECT_FALSE(p.isAvailable);
    EXPECT_EQ(p.unavailableReason, u"実測値を取得しています");
    EXPECT_EQ(p.hostName, u"このコンピューター");
    EXPECT_EQ(p.operatingSystem, "Linux");
    // Only the memory size is set above; the processor count and the uptime of 1234 are what the
    // fake host reports by itself.
    EXPECT_EQ(p.cpuCount, 4);
    EXPECT_EQ(p.memoryTotalBytes, 8ull << 30);
    EXPECT_EQ(p.uptime, 1234);
    EXPECT_EQ(p.refreshedAt, now);
    // The history starts with a single zero instead of being empty.
    EXPECT_EQ(p.cpuHistory, std::vector<double>{0.0});
    EXPECT_EQ(p.chatGPT.appName, "Codex (Service)");
    EXPECT_EQ(p.ollama.appName, "Ollama");

    // The second placeholder differs only in the stored language. Asking for unequal texts, not
    // exact ones, lets the English wording change without breaking the test.
    defaults.setValue(MonitorSettings::displayLanguageKey, QStringLiteral("en"));
    const LocalMonitorSnapshot english = LocalMonitorSnapshot::placeholder(host, TarvelLocalization(defaults), now);
    EXPECT_NE(english.hostName, p.hostName);
    EXPECT_NE(english.unavailableReason, p.unavailableReason);
}

TEST(MemoryPressureStateRecord, RawValues)
{
    EXPECT_EQ(memoryPressureStateFromRawValue("warning"), MemoryPressureState::warning);
    // Raw values match by exact case, and an unknown one gives no value instead of a default.
    EXPECT_EQ(memoryPressureStateFromRawValue("Warning"), std::nullopt);
    EXPECT_EQ(rawValue(MemoryPressureState::critical), "critical");
}

TEST(EventLevelJson, Decoding)
{
    // Only the known level names count as keys, and exactly one must be present. With "info" and
    // "note" one known key remains, so it decodes; "note" alone leaves none and fails with the
    // same message as two levels. What stands inside the level's object is ignored, but it has to
    // be an object, so the number 1 and the bare text "info" both fail.
    struct Case {
        const char* input;
        std::optional<EventLevel> expected;  // none: decoding fails
        // Null means that the type of the error is checked but its text is not.
        const char* error = nullptr;
    } cases[] = {
        {R"({"info":{}})", EventLevel::info},
        {R"({"warning":{"x":1}})", EventLevel::warning},
        {R"({"critical":{}})", EventLevel::critical},
        {R"({"info":{},"note":1})", EventLevel::info},
        {R"({"info":{},"warning":{}})", std::nullopt, "Invalid number of keys found, expected one."},
        {R"({})", std::nullopt, "Invalid number of keys found, expected one."},
        {R"({"note":{}})", std::nullopt, "Invalid number of keys found, expected one."},
        {R"({"info":1})", std::nullopt},
        {R"("info")", std::nullopt},
    };
    for (const Case& c : cases) {
        const Json j = Json::parse(c.input);
        if (c.expected) {
            EXPECT_EQ(j.get<EventLevel>(), *c.expected) << c.input;
            continue;
        }
        // Just DecodingError is caught; another exception leaves the loop and fails the test.
        try {
            (void)j.get<EventLevel>();
            ADD_FAILURE() << "decoded " << c.input;
        } catch (const DecodingError& e) {
            if (c.error) {
                EXPECT_STREQ(e.what(), c.error) << c.input;
            }
        }
    }
}

TEST(EventLevelJson, EncodesAsOneMemberObject)
{
    EXPECT_EQ(Json(EventLevel::warning).dump(), R"({"warning":{}})");
}

// Each call parses afresh, so a test may erase or change members of its own copy. The two times
// name one moment: 04:05:09 UTC plus nine hours is 13:05:09 in Tokyo.
Json eventJson()
{
    return Json::parse(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","timestamp":"2026-03-01T04:05:09Z",
        "time":"13:05:09","level":{"info":{}},"source":"メモリ","title":"t","detail":"d"})");
}

TEST(MonitorEventJson, RoundTripsInKeyOrder)
{
    const MonitorEvent event = eventJson().get<MonitorEvent>();
    EXPECT_EQ(event.timestamp, QDateTime(QDate(2026, 3, 1), QTime(4, 5, 9), QTimeZone::utc()));
    EXPECT_FALSE(event.cpuObservation);
    const Json again = event;
    // Both sides are dumped from parsed values, so the line break and spaces in the literal play
    // no part.
    EXPECT_EQ(again.dump(), eventJson().dump());
    // An event without an observation writes no member for it, not even a null.
    EXPECT_EQ(again.find("cpuObservation"), again.end());
}

TEST(MonitorEventJson, MissingTimestampIsTheDistantPastAndKeepsItsTime)
{
    Json j = eventJson();
    j.erase("timestamp");
    const MonitorEvent event = j.get<MonitorEvent>();
    EXPECT_EQ(event.timestamp, distantPast());
    EXPECT_EQ(event.time, "13:05:09");

    j["timestamp"] = nullptr;
    EXPECT_EQ(j.get<MonitorEvent>().timestamp, distantPast());
}

TEST(MonitorEventJson, RequiredFieldsAndStrictDates)
{
    // "timestamp" is left out of this list because an event may lack it.
    for (const char* key : {"id", "time", "level", "source", "title", "detail"}) {
        Json j = eventJson();
        j.erase(key);
        EXPECT_THROW(j.get<MonitorEvent>(), DecodingError) << "without " << key;
    }
    // A timestamp that is present must have the exact form. The first three texts each differ from
    // it in one point: fractions of a second, a space for the T, an offset for the Z. They must
    // throw and not fall back to the distant past.
    for (const char* date : {"2026-03-01T04:05:09.123Z", "2026-03-01 04:05:09", "2026-03-01T04:05:09+09:00", "garbage"}) {
        Json j = eventJson();
        j["timestamp"] = date;
        EXPECT_THROW(j.get<MonitorEvent>(), DecodingError) << date;
    }
    Json j = eventJson();
    // A number is not converted to text.
    j["title"] = 5;
    EXPECT_THROW(j.get<MonitorEvent>(), DecodingError);
}

TEST(CPUObservationJson, RoundTripsAndRejectsUnknownTexts)
{
    CPUObservation o;
    o.id = QUuid::createUuid();
    o.kind = CPUObservation::Kind::thermal;
    o.startedAt = QDateTime(QDate(2026, 3, 1), QTime(4, 0), QTimeZone::utc());
    o.observedAt = o.startedAt.addSecs(90);
    o.state = CPUObservation::State::interrupted;
    o.maximumPressure = 3;
    o.startWasAlreadyActive = true;

    const Json j = o;
    EXPECT_EQ(j["id"].get<std::string>(), uuidText(o.id).toStdString());
    // The id is written in upper case: turning it to upper case changes nothing.
    EXPECT_EQ(QString::fromStdString(j["id"].get<std::string>()), QString::fromStdString(j["id"].get<std::string>()).toUpper());
    EXPECT_EQ(j.get<CPUObservation>(), o);
    // Eight members are written although seven fields are set above.
    EXPECT_EQ(j.size(), 8u);

    // Both values are well-formed strings that name no known kind or state, so it is the lookup of
    // the name that must fail, not the type check.
    for (auto [key, value] : {std::pair{"kind", "memory"}, std::pair{"state", "paused"}}) {
        Json bad = j;
        bad[key] = value;
        EXPECT_THROW(bad.get<CPUObservation>(), DecodingError) << key;
    }
    Json missing = j;
    // A missing flag must not quietly be read as false.
    missing.erase("startWasAlreadyActive");
    EXPECT_THROW(missing.get<CPUObservation>(), DecodingError);
}

TEST(MonitorEventTime, IsLocalTwentyFourHourClockInTheZoneOfTheMoment)
{
    // The system's zone is kept between ticks, but a new one is followed at the next text.
    const QDateTime utc(QDate(2026, 3, 1), QTime(4, 5, 9), QTimeZone::utc());
    // The order of the rows matters: Tokyo twice checks a kept zone, the later rows check that a
    // change is followed, and the last one that it can go back. On 1 March New York is five hours
    // behind UTC, so 04:05:09 becomes 23:05:09 of the day before.
    const struct {
        const char* zone;
        const char* text;
    } cases[] = {
        {"Asia/Tokyo", "13:05:09"},
        {"Asia/Tokyo", "13:05:09"},
        {"America/New_York", "23:05:09"},
        {"UTC", "04:05:09"},
        {"Asia/Tokyo", "13:05:09"},
    };
    for (const auto& c : cases) {
        qputenv("TZ", c.zone);
        // The C library takes up the changed TZ here.
        tzset();
        EXPECT_EQ(MonitorEvent::formattedTime(utc), c.text) << c.zone;
        EXPECT_EQ(systemTimeZone().id(), QByteArray(c.zone)) << c.zone;
    }
}

}  // namespace
