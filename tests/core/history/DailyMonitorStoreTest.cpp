/*
 * Runs the store against a real temporary folder, checking how it names half-day slots, writes and
 * reads their JSON files, turns down damaged ones, deletes old ones and folds whole-day files into
 * slots. The fixture's helpers either put raw text at a file name or save a log through a store,
 * so a slot can be tested from both sides. A test may hold on to one store or ask for a new one
 * over the same folder, which matters because a store remembers what it wrote. In windows and
 * merged slots samples run oldest first and events newest first, and the checks by index rely on
 * that.
 */
#include "app/core/history/DailyMonitorStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

const QTimeZone tokyo("Asia/Tokyo");  // no clock changes
// In 2026 the clocks change here on 29 March and 25 October, which gives the tests a day of 23
// hours and one of 25.
const QTimeZone berlin("Europe/Berlin");

// Takes wall clock time in the given zone, so the same figures mean different instants in Tokyo
// and Berlin.
QDateTime at(const QTimeZone& zone, int y, int mo, int d, int h, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), zone);
}

// Two samples made here differ only in their time, which is therefore what the tests tell them
// apart by. The version is filled in so that a test can take it away again.
DailyMonitorSample sampleAt(const QDateTime& time)
{
    DailyMonitorSample s;
    s.timestamp = time.toUTC();
    s.cpuUsage = 0.5;
    s.memoryUsedBytes = 1;
    s.memoryTotalBytes = 2;
    s.chatGPT.appName = QStringLiteral("Codex (Service)");
    s.chatGPT.applicationVersion = QStringLiteral("1.0");
    s.ollama.appName = QStringLiteral("Ollama");
    return s;
}

// Each call draws a new id, so events that are otherwise alike can be followed by id through a
// merge.
MonitorEvent eventAt(const QDateTime& time, EventLevel level = EventLevel::info)
{
    MonitorEvent e;
    e.id = QUuid::createUuid();
    e.timestamp = time.toUTC();
    // This clock text is stored beside the timestamp. Tests of day files overwrite it, because
    // there the text and not the timestamp decides the date.
    e.time = MonitorEvent::formattedTime(time);
    e.level = level;
    e.source = QStringLiteral("s");
    e.title = QStringLiteral("t");
    e.detail = QStringLiteral("d");
    return e;
}

// Holds a folder of its own for each test. The DailyHistory folder inside it does not exist at
// first: write() makes it, or the first save does.
class DailyMonitorStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString path(const QString& name) const { return folder.filePath(QStringLiteral("DailyHistory/") + name); }
    // Puts text in place without going through a store, as damage or an older file would appear.
    // The file is closed, and so flushed, when the function returns, before a store looks at it.
    void write(const QString& name, const QByteArray& text) const
    {
        QDir().mkpath(folder.filePath(QStringLiteral("DailyHistory")));
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    bool exists(const QString& name) const { return QFile::exists(path(name)); }
    // Sorted by name, so a list to compare with must be in the same order. Folders are left out,
    // even one that bears the name of a slot file.
    QStringList files() const
    {
        return QDir(folder.filePath(QStringLiteral("DailyHistory"))).entryList(QDir::Files, QDir::Name);
    }
    // Each call gives a new store that has not read or saved anything yet.
    DailyMonitorStore store(const QTimeZone& zone = tokyo) const
    {
        return DailyMonitorStore(folder.filePath(QStringLiteral("DailyHistory")), zone);
    }
    // Replaces the whole slot: samples saved earlier under the same key are not kept unless they
    // are passed in again.
    void saveLog(const DailyMonitorStore& s, const QString& key, std::vector<DailyMonitorSample> samples = {},
                 std::vector<MonitorEvent> events = {}) const
    {
        DailyMonitorLog log;
        log.slotKey = key;
        log.samples = std::move(samples);
        log.events = std::move(events);
        s.save(log);
    }

    QTemporaryDir folder;
};

TEST_F(DailyMonitorStoreTest, SlotKeysFollowLocalNoonAndMidnight)
{
    // Cases sit on both sides of each border. Tokyo is nine hours ahead of UTC, so 14:59:59 UTC is
    // 23:59:59 there and still the afternoon slot, while 15:00:00 UTC is midnight of the next day.
    // In Berlin on 25 October, 00:30 and 01:30 UTC both read 02:30 on the clock and must share one
    // key.
    struct Case {
        QTimeZone zone;
        QDateTime date;
        const char* key;
    } cases[] = {
        {tokyo, at(tokyo, 2026, 5, 1, 0, 0, 0), "2026-05-01-00"},
        {tokyo, at(tokyo, 2026, 5, 1, 11, 59, 59), "2026-05-01-00"},
        {tokyo, at(tokyo, 2026, 5, 1, 12, 0, 0), "2026-05-01-12"},
        {tokyo, at(tokyo, 2026, 5, 1, 23, 59, 59), "2026-05-01-12"},
        {tokyo, at(tokyo, 2026, 5, 2, 0, 0, 0), "2026-05-02-00"},
        {tokyo, QDateTime(QDate(2026, 5, 1), QTime(14, 59, 59), QTimeZone::utc()), "2026-05-01-12"},
        {tokyo, QDateTime(QDate(2026, 5, 1), QTime(15, 0, 0), QTimeZone::utc()), "2026-05-02-00"},
        // Spring forward in Berlin: 02:00 CET becomes 03:00 CEST.
        {berlin, at(berlin, 2026, 3, 29, 1, 59, 59), "2026-03-29-00"},
        {berlin, at(berlin, 2026, 3, 29, 3, 0, 0), "2026-03-29-00"},
        {berlin, at(berlin, 2026, 3, 29, 12, 0, 0), "2026-03-29-12"},
        // Fall back: 03:00 CEST becomes 02:00 CET, so 02:30 happens twice.
        {berlin, QDateTime(QDate(2026, 10, 25), QTime(0, 30), QTimeZone::utc()), "2026-10-25-00"},
        {berlin, QDateTime(QDate(2026, 10, 25), QTime(1, 30), QTimeZone::utc()), "2026-10-25-00"},
        {berlin, at(berlin, 2026, 10, 25, 11, 59, 59), "2026-10-25-00"},
        {berlin, at(berlin, 2026, 10, 25, 12, 0, 0), "2026-10-25-12"},
    };
    for (const Case& c : cases) {
        const DailyMonitorStore s = store(c.zone);
        EXPECT_EQ(s.slotKey(c.date), c.key) << c.date.toString(Qt::ISODate).toStdString();
        const QDateTime start = s.slotStart(c.date);
        // A slot holds its first instant, so a date exactly at noon or midnight is its own slot
        // start.
        EXPECT_LE(start, c.date);
        EXPECT_EQ(s.slotDate(s.slotKey(c.date)), start) << c.key;  // the key parses back
    }
    // One store asked in turn, as a tick asks, forwards and back again: each answer is the
    // date's own key, never the one before.
    const DailyMonitorStore tokyoStore = store(tokyo);
    const DailyMonitorStore berlinStore = store(berlin);
    for (bool backwards : {false, true}) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            // The second round starts from the last case, so a store that kept an earlier answer
            // for too long would be caught in either direction.
            const Case& c = cases[backwards ? std::size(cases) - 1 - i : i];
            const DailyMonitorStore& s = c.zone == tokyo ? tokyoStore : berlinStore;
            EXPECT_EQ(s.slotKey(c.date), c.key) << c.date.toString(Qt::ISODate).toStdString();
        }
    }
    // The morning slot of a spring-forward day is an hour short, the afternoon one is whole.
    const DailyMonitorStore s = store(berlin);
    // 05:00 and 13:00 merely pick the two slots. Midnight is 23:00 UTC of the day before and noon
    // is 10:00 UTC, which makes 11 hours.
    EXPECT_EQ(s.slotStart(at(berlin, 2026, 3, 29, 5)).secsTo(s.slotStart(at(berlin, 2026, 3, 29, 13))), 11 * 3600);
    // Here midnight is 22:00 UTC of the day before and noon is 11:00 UTC, so the repeated hour
    // makes the slot 13 hours long.
    EXPECT_EQ(s.slotStart(at(berlin, 2026, 10, 25, 5)).secsTo(s.slotStart(at(berlin, 2026, 10, 25, 13))), 13 * 3600);
}

// Looks at the raw JSON as well as the loaded log, because a change made to writing and reading
// alike would pass a round trip and still break files already on disk.
TEST_F(DailyMonitorStoreTest, SavesAndLoadsASlot)
{
    const DailyMonitorStore s = store();
    DailyMonitorSample withoutVersion = sampleAt(at(tokyo, 2026, 5, 1, 9));
    // A missing version has to be left out of the file altogether, and must come back as missing.
    withoutVersion.chatGPT.applicationVersion.reset();
    CPUObservation observation{QUuid::createUuid(), CPUObservation::Kind::load, at(tokyo, 2026, 5, 1, 9).toUTC(),
                               at(tokyo, 2026, 5, 1, 9, 5).toUTC(), CPUObservation::State::ended, 0.97, 0, false};
    MonitorEvent withObservation = eventAt(at(tokyo, 2026, 5, 1, 9, 1), EventLevel::warning);
    withObservation.cpuObservation = observation;
    saveLog(s, QStringLiteral("2026-05-01-00"), {sampleAt(at(tokyo, 2026, 5, 1, 8)), withoutVersion},
            {withObservation, eventAt(at(tokyo, 2026, 5, 1, 8))});

    QFile file(path(QStringLiteral("monitor-2026-05-01-00.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json body = Json::parse(file.readAll().toStdString());
    EXPECT_EQ(body["schemaVersion"], 2);
    EXPECT_EQ(body["slotKey"], "2026-05-01-00");
    // Times are written in UTC: 08:00 in Tokyo is 23:00 of the day before, so the date in the text
    // differs from the one in the slot key.
    EXPECT_EQ(body["samples"][0]["timestamp"], "2026-04-30T23:00:00Z");
    EXPECT_FALSE(body["samples"][1]["chatGPT"].contains("applicationVersion"));
    // A level is stored as an object whose single key names it, not as a plain string.
    EXPECT_EQ(body["events"][1]["level"], Json::parse(R"({"info":{}})"));

    const DailyMonitorLoadResult loaded = s.load(QStringLiteral("2026-05-01-00"));
    EXPECT_FALSE(loaded.wasRecovered);
    ASSERT_EQ(loaded.log.samples.size(), 2u);
    EXPECT_EQ(loaded.log.samples[1], withoutVersion);
    ASSERT_EQ(loaded.log.events.size(), 2u);
    EXPECT_EQ(loaded.log.events[0].cpuObservation, observation);

    // A slot without a file is the normal state before its first save. It loads as an empty log
    // under the key asked for and does not count as recovered.
    const DailyMonitorLoadResult missing = s.load(QStringLiteral("2026-05-01-12"));
    EXPECT_FALSE(missing.wasRecovered);
    EXPECT_TRUE(missing.log.samples.empty() && missing.log.events.empty());
    EXPECT_EQ(missing.log.slotKey, "2026-05-01-12");
}

// Any flaw makes the whole slot unusable: no sample or event is taken from a file that is only
// partly right. The caller gets an empty log with the right key, which can be saved at once.
TEST_F(DailyMonitorStoreTest, AnUnusableSlotFileLoadsEmptyAsRecoveredAndIsReplacedByTheNextSave)
{
    const DailyMonitorStore s = store();
    const QString key = QStringLiteral("2026-05-01-00");
    DailyMonitorLog good;
    good.slotKey = key;
    good.samples = {sampleAt(at(tokyo, 2026, 5, 1, 8))};
    good.events = {eventAt(at(tokyo, 2026, 5, 1, 8))};
    const std::string text = Json(good).dump();

    struct Case {
        const char* name;
        // A function instead of a finished text, so each case takes a fresh copy of the good log
        // and breaks one thing in it.
        std::function<std::string()> body;
    } cases[] = {
        {"truncated", [&] { return text.substr(0, text.size() / 2); }},
        {"empty", [] { return std::string(); }},
        {"wrong slot key", [&] { Json j = good; j["slotKey"] = "2026-05-01-12"; return j.dump(); }},
        {"schema version 1", [&] { Json j = good; j["schemaVersion"] = 1; return j.dump(); }},
        {"fractional date", [&] { Json j = good; j["samples"][0]["timestamp"] = "2026-04-30T23:00:00.000Z"; return j.dump(); }},
        {"broken event date", [&] { Json j = good; j["events"][0]["timestamp"] = "yesterday"; return j.dump(); }},
        {"missing samples", [&] { Json j = good; j.erase("samples"); return j.dump(); }},
        {"sample missing a figure", [&] { Json j = good; j["samples"][0].erase("swapUsedBytes"); return j.dump(); }},
        {"null figure", [&] { Json j = good; j["samples"][0]["cpuUsage"] = nullptr; return j.dump(); }},
        {"unknown event level", [&] { Json j = good; j["events"][0]["level"] = {{"fatal", Json::object()}}; return j.dump(); }},
        {"not an object", [] { return std::string("[]"); }},
        // Junk no save writes: beyond these, building the text would take minutes or gigabytes.
        {"an object of 100 keys", [&] {
             // The extra object is valid JSON under a key the log does not use, so it is its 100
             // members that get the file turned down.
             Json j = good;
             for (int i = 0; i < 100; ++i)
                 j["x"]["k" + std::to_string(i)] = 0;
             return j.dump();
         }},
        {"arrays nested 20 deep", [&] {
             std::string body = Json(good).dump();
             // Inserted just before the closing brace, so the text stays well formed and only the
             // depth of the arrays is at fault.
             body.insert(body.size() - 1, ",\"x\":" + std::string(20, '[') + std::string(20, ']'));
             return body;
         }},
    };
    for (const Case& c : cases) {
        const std::string body = c.body();
        // From the second case on, the store has just saved and loaded this very slot. It must
        // notice that the file has changed since and not answer from what it remembers.
        write(QStringLiteral("monitor-2026-05-01-00.json"), QByteArray::fromStdString(body));
        const DailyMonitorLoadResult loaded = s.load(key);
        EXPECT_TRUE(loaded.wasRecovered) << c.name << ": " << body;
        EXPECT_TRUE(loaded.log.samples.empty() && loaded.log.events.empty()) << c.name;
        EXPECT_EQ(loaded.log.slotKey, key);
        EXPECT_TRUE(s.historyWindow(at(tokyo, 2026, 5, 1, 9)).recovered) << c.name;

        // Saving the empty log over the damaged file makes the slot usable again, and gives the
        // next case a good file to overwrite.
        s.save(loaded.log);
        EXPECT_FALSE(s.load(key).wasRecovered) << c.name;
    }
}

TEST_F(DailyMonitorStoreTest, ASampleHoldingANonFiniteNumberFailsTheSaveAndKeepsTheFile)
{
    const DailyMonitorStore s = store();
    saveLog(s, QStringLiteral("2026-05-01-00"), {sampleAt(at(tokyo, 2026, 5, 1, 8))});
    DailyMonitorSample bad = sampleAt(at(tokyo, 2026, 5, 1, 9));
    // JSON has no way to write infinity, so the save has to fail before it touches the file that
    // is there.
    bad.downloadBytesPerSecond = std::numeric_limits<double>::infinity();
    EXPECT_THROW(saveLog(s, QStringLiteral("2026-05-01-00"), {bad}), DailyMonitorStoreError);
    EXPECT_EQ(s.load(QStringLiteral("2026-05-01-00")).log.samples.size(), 1u);
}

TEST_F(DailyMonitorStoreTest, ASaveIntoAFolderThatCannotBeMadeThrows)
{
    write(QStringLiteral("blocker"), "x");
    // The parent of this path is a plain file, so the folder cannot be created whatever rights the
    // user has.
    const DailyMonitorStore s(path(QStringLiteral("blocker")) + QStringLiteral("/DailyHistory"), tokyo);
    DailyMonitorLog log;
    log.slotKey = QStringLiteral("2026-05-01-00");
    EXPECT_THROW(s.save(log), DailyMonitorStoreError);
    EXPECT_NO_THROW(s.removeAllLogs());  // a folder that cannot be listed is no error
    // 11:00 is long past the ten minutes that cleanup waits, so the false comes from the folder
    // and not from the wait.
    EXPECT_FALSE(s.removeExpiredLogs(at(tokyo, 2026, 5, 1, 11)));
    EXPECT_NO_THROW(s.migrateLegacyLogs());
}

TEST_F(DailyMonitorStoreTest, RemoveAllDeletesOnlySlotAndDayFiles)
{
    // Both forms of name are covered, with an hour and without. The hour 05 starts no slot, yet
    // its file is deleted: two digits in that place are enough.
    const QStringList deleted = {QStringLiteral("monitor-2026-05-01-00.json"), QStringLiteral("monitor-2026-05-01-12.json"),
                                 QStringLiteral("monitor-2026-04-30.json"), QStringLiteral("monitor-2026-04-30-05.json")};
    // Each name misses by one detail: something after the suffix, a month or hour of one digit,
    // another suffix or prefix, a month 13, or capitals. Files like these may belong to the user
    // and must survive.
    const QStringList kept = {QStringLiteral("monitor-2026-05-01.json.bak"), QStringLiteral("monitor-2026-5-1.json"),
                              QStringLiteral("monitor-2026-05-01-00.txt"),  QStringLiteral("other-2026-05-01.json"),
                              QStringLiteral("monitor-2026-13-01.json"),    QStringLiteral("monitor-2026-05-01-0.json"),
                              QStringLiteral("monitor-2026-05-01-00.JSON"), QStringLiteral("notes.json")};
    for (const QString& name : deleted + kept)
        write(name, "{}");
    store().removeAllLogs();
    // Put in the order in which files() lists the names.
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(files(), expected);
}

TEST_F(DailyMonitorStoreTest, CleanupWaitsTenMinutesIntoASlotAndKeepsThePreviousSlot)
{
    // Seen from the slot of 1 May 00:00, these are the current slot, the one before it, two older
    // ones, a day file and an unrelated file.
    const QStringList names = {QStringLiteral("monitor-2026-05-01-00.json"), QStringLiteral("monitor-2026-04-30-12.json"),
                               QStringLiteral("monitor-2026-04-30-00.json"), QStringLiteral("monitor-2026-04-29-12.json"),
                               QStringLiteral("monitor-2026-04-29.json"), QStringLiteral("notes.txt")};
    for (const QString& name : names)
        write(name, "{}");
    const DailyMonitorStore s = store();
    const QDateTime start = at(tokyo, 2026, 5, 1, 0);

    // At 599 seconds nothing is touched, and false tells the caller that the cleanup has not been
    // done yet.
    EXPECT_FALSE(s.removeExpiredLogs(start.addSecs(599)));
    EXPECT_EQ(files().size(), names.size());

    // From 600 seconds on, the two older slots go. The previous slot stays because the twelve-hour
    // window still reaches into it, and the day file stays although it is older, since cleanup
    // deals with slot files only.
    EXPECT_TRUE(s.removeExpiredLogs(start.addSecs(600)));
    EXPECT_EQ(files(), QStringList({QStringLiteral("monitor-2026-04-29.json"), QStringLiteral("monitor-2026-04-30-12.json"),
                                    QStringLiteral("monitor-2026-05-01-00.json"), QStringLiteral("notes.txt")}));
}

TEST_F(DailyMonitorStoreTest, HistoryWindowCoversTwelveHoursOverTwoSlots)
{
    const DailyMonitorStore s = store();
    const QDateTime now = at(tokyo, 2026, 5, 2, 8);
    const QDateTime from = now.addSecs(-12 * 3600);  // 20:00 of the day before
    // The window runs from 20:00 to 08:00 with both ends included. One second before 20:00 falls
    // out here, and one second after 08:00 falls out in the next slot.
    saveLog(s, QStringLiteral("2026-05-01-12"),
            {sampleAt(from.addSecs(-1)), sampleAt(from), sampleAt(at(tokyo, 2026, 5, 1, 23))},
            {eventAt(at(tokyo, 2026, 5, 1, 23)), eventAt(from), eventAt(from.addSecs(-1))});
    // Events are saved newest first, the order in which the window must give them back across both
    // slots.
    saveLog(s, QStringLiteral("2026-05-02-00"), {sampleAt(at(tokyo, 2026, 5, 2, 7)), sampleAt(now), sampleAt(now.addSecs(1))},
            {eventAt(now.addSecs(1)), eventAt(now, EventLevel::critical), eventAt(at(tokyo, 2026, 5, 2, 1))});
    saveLog(s, QStringLiteral("2026-05-01-00"), {sampleAt(at(tokyo, 2026, 5, 1, 10))});  // beyond the window

    const DailyMonitorHistoryWindow window = s.historyWindow(now);
    EXPECT_EQ(window.slotKey, "2026-05-02-00");
    EXPECT_FALSE(window.recovered);
    std::vector<QDateTime> sampleTimes, eventTimes;
    for (const auto& sample : window.samples)
        sampleTimes.push_back(sample.timestamp);
    for (const auto& event : window.events)
        eventTimes.push_back(event.timestamp);
    const auto utc = [](const QDateTime& t) { return t.toUTC(); };
    EXPECT_EQ(sampleTimes, (std::vector{utc(from), utc(at(tokyo, 2026, 5, 1, 23)), utc(at(tokyo, 2026, 5, 2, 7)), utc(now)}));
    // The newer slot's events come first, so the list runs from 08:00 down to 20:00 without being
    // broken at midnight.
    EXPECT_EQ(eventTimes, (std::vector{utc(now), utc(at(tokyo, 2026, 5, 2, 1)), utc(at(tokyo, 2026, 5, 1, 23)), utc(from)}));

    // Damage to the older slot does not cost the newer one: its samples at 07:00 and 08:00 remain,
    // and the flag tells that something is missing.
    write(QStringLiteral("monitor-2026-05-01-12.json"), "{");
    const DailyMonitorHistoryWindow damaged = s.historyWindow(now);
    EXPECT_TRUE(damaged.recovered);
    EXPECT_EQ(damaged.samples.size(), 2u);
}

TEST_F(DailyMonitorStoreTest, MigratesDayFilesIntoSlotFilesMergingWhatExists)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();  // event time texts are written in it
    const DailyMonitorStore s = store(zone);
    const MonitorEvent existingEvent = eventAt(at(zone, 2026, 5, 1, 20));
    // The afternoon slot already holds data, so the day file has to be merged into it and must not
    // replace it.
    saveLog(s, QStringLiteral("2026-05-01-12"), {sampleAt(at(zone, 2026, 5, 1, 18))}, {existingEvent});

    MonitorEvent afternoon = eventAt(at(zone, 2026, 5, 1, 0), EventLevel::warning);
    afternoon.time = QStringLiteral("13:05:09");
    // The date must come from the day in the file name and the clock text: 1 May and 13:05:09 put
    // the event in the afternoon slot.
    afternoon.timestamp = distantPast();  // the day files' own timestamps are not trusted
    MonitorEvent undated = eventAt(at(zone, 2026, 5, 1, 0));
    // A clock text that cannot be read dates the event at midnight of its day, so it lands in the
    // morning slot instead of being lost.
    undated.time = QStringLiteral("no time");
    Json legacy = {{"schemaVersion", 1}, {"dayKey", "1999-01-01"}};  // the name's day counts
    // Given latest first on purpose, with one sample for each slot: 09:00 goes to the morning and
    // 15:00 to the afternoon.
    legacy["samples"] = {Json(sampleAt(at(zone, 2026, 5, 1, 15))), Json(sampleAt(at(zone, 2026, 5, 1, 9)))};
    legacy["events"] = {Json(afternoon), Json(undated)};
    write(QStringLiteral("monitor-2026-05-01.json"), QByteArray::fromStdString(legacy.dump()));
    // Has no events list, which a day file needs in order to decode.
    write(QStringLiteral("monitor-2026-05-02.json"), R"({"schemaVersion":1,"dayKey":"2026-05-02","samples":[]})");
    write(QStringLiteral("monitor-2026-05-03.json.bak"), "{}");

    EXPECT_THROW(s.migrateLegacyLogs(), DecodingError);  // the second day file does not decode

    // A day file is deleted once its contents are in slot files. One that fails to decode stays
    // where it is, and its failure does not undo the day already moved.
    EXPECT_FALSE(exists(QStringLiteral("monitor-2026-05-01.json")));
    EXPECT_TRUE(exists(QStringLiteral("monitor-2026-05-02.json")));
    EXPECT_TRUE(exists(QStringLiteral("monitor-2026-05-03.json.bak")));

    const DailyMonitorLog morning = s.load(QStringLiteral("2026-05-01-00")).log;
    ASSERT_EQ(morning.samples.size(), 1u);
    EXPECT_EQ(morning.samples[0].timestamp, at(zone, 2026, 5, 1, 9));
    ASSERT_EQ(morning.events.size(), 1u);
    EXPECT_EQ(morning.events[0].id, undated.id);
    EXPECT_EQ(morning.events[0].timestamp, at(zone, 2026, 5, 1, 0));
    // The clock text is rewritten to match the date chosen, so the two agree from then on.
    EXPECT_EQ(morning.events[0].time, "00:00:00");

    const DailyMonitorLog later = s.load(QStringLiteral("2026-05-01-12")).log;
    ASSERT_EQ(later.samples.size(), 2u);
    // The merged sample of 15:00 goes before the 18:00 one that was there first: the slot is
    // sorted by time, not by arrival.
    EXPECT_EQ(later.samples[0].timestamp, at(zone, 2026, 5, 1, 15));
    EXPECT_EQ(later.samples[1].timestamp, at(zone, 2026, 5, 1, 18));
    ASSERT_EQ(later.events.size(), 2u);
    // 20:00 comes before 13:05:09, as events run newest first after the merge too.
    EXPECT_EQ(later.events[0].id, existingEvent.id);
    EXPECT_EQ(later.events[1].id, afternoon.id);
    EXPECT_EQ(later.events[1].timestamp, at(zone, 2026, 5, 1, 13, 5, 9));
    EXPECT_EQ(later.events[1].time, "13:05:09");
    EXPECT_EQ(later.events[1].level, EventLevel::warning);
}

TEST_F(DailyMonitorStoreTest, ADayFileMergedAgainAfterAFailedSaveAddsNothingTwice)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();  // event time texts are written in it
    const DailyMonitorStore s = store(zone);
    MonitorEvent morningEvent = eventAt(at(zone, 2026, 5, 1, 0));
    morningEvent.time = QStringLiteral("08:00:00");
    MonitorEvent afternoonEvent = eventAt(at(zone, 2026, 5, 1, 0));
    afternoonEvent.time = QStringLiteral("14:00:00");
    Json legacy = {{"schemaVersion", 1}, {"dayKey", "2026-05-01"}};
    legacy["samples"] = {Json(sampleAt(at(zone, 2026, 5, 1, 9))), Json(sampleAt(at(zone, 2026, 5, 1, 9, 1))),
                         Json(sampleAt(at(zone, 2026, 5, 1, 15)))};
    legacy["events"] = {Json(afternoonEvent), Json(morningEvent)};
    write(QStringLiteral("monitor-2026-05-01.json"), QByteArray::fromStdString(legacy.dump()));

    // A folder where the afternoon's slot file should go: the morning is saved, the
    // afternoon is not, and the day file stays for the next start.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("monitor-2026-05-01-12.json"))));
    // A failed save stops the migration before the day file is deleted. It may then be merged a
    // second time, which is what the rest of the test is about.
    EXPECT_THROW(s.migrateLegacyLogs(), DailyMonitorStoreError);
    ASSERT_TRUE(exists(QStringLiteral("monitor-2026-05-01.json")));
    ASSERT_EQ(s.load(QStringLiteral("2026-05-01-00")).log.samples.size(), 2u);

    // With the folder gone the afternoon can be saved, while the morning slot still holds the
    // first attempt's samples and event.
    ASSERT_TRUE(QDir(path(QStringLiteral("monitor-2026-05-01-12.json"))).removeRecursively());
    ASSERT_NO_THROW(s.migrateLegacyLogs());
    EXPECT_FALSE(exists(QStringLiteral("monitor-2026-05-01.json")));

    const DailyMonitorLog morning = s.load(QStringLiteral("2026-05-01-00")).log;
    // The second run brings the 09:00 and 09:01 samples again. Without a check for what is already
    // there, the slot would now hold four.
    ASSERT_EQ(morning.samples.size(), 2u) << "each sample once";
    EXPECT_EQ(morning.samples[0].timestamp, at(zone, 2026, 5, 1, 9));
    EXPECT_EQ(morning.samples[1].timestamp, at(zone, 2026, 5, 1, 9, 1));
    ASSERT_EQ(morning.events.size(), 1u) << "each event id once";
    EXPECT_EQ(morning.events[0].id, morningEvent.id);

    const DailyMonitorLog later = s.load(QStringLiteral("2026-05-01-12")).log;
    ASSERT_EQ(later.samples.size(), 1u);
    ASSERT_EQ(later.events.size(), 1u);
    EXPECT_EQ(later.events[0].id, afternoonEvent.id);
}

TEST_F(DailyMonitorStoreTest, ADayFileEventAtAClockTimeTheZoneSkippedIsDatedAtMidnight)
{
    // 29 March 2026 in Berlin has no 02:00 to 02:59: the clocks jumped to 03:00.
    const DailyMonitorStore s = store(berlin);
    // The timestamp given here plays no part in the result, as the clock text set next decides the
    // date.
    MonitorEvent skipped = eventAt(at(berlin, 2026, 3, 29, 1));
    skipped.time = QStringLiteral("02:30:00");
    MonitorEvent after = eventAt(at(berlin, 2026, 3, 29, 1));
    after.time = QStringLiteral("03:30:00");
    Json legacy = {{"schemaVersion", 1}, {"dayKey", "2026-03-29"}, {"samples", Json::array()}};
    legacy["events"] = {Json(after), Json(skipped)};
    write(QStringLiteral("monitor-2026-03-29.json"), QByteArray::fromStdString(legacy.dump()));

    // Asked directly as well, because the migration below would file the event in the same slot
    // whether it were dated at midnight or moved on to 03:30.
    EXPECT_EQ(s.legacyEventDate(QStringLiteral("2026-03-29"), QStringLiteral("02:30:00")), at(berlin, 2026, 3, 29, 0));
    ASSERT_NO_THROW(s.migrateLegacyLogs());
    // Midnight and 03:30 both belong to the morning, so one slot file is left and the day file is
    // gone.
    EXPECT_EQ(files(), QStringList{QStringLiteral("monitor-2026-03-29-00.json")});
    const DailyMonitorLoadResult morning = s.load(QStringLiteral("2026-03-29-00"));
    ASSERT_FALSE(morning.wasRecovered);
    ASSERT_EQ(morning.log.events.size(), 2u);
    // The skipped event now counts as midnight and therefore sorts behind the one at 03:30, newest
    // first.
    EXPECT_EQ(morning.log.events[0].id, after.id);
    EXPECT_EQ(morning.log.events[0].timestamp, at(berlin, 2026, 3, 29, 3, 30));
    EXPECT_EQ(morning.log.events[1].id, skipped.id);
    EXPECT_EQ(morning.log.events[1].timestamp, at(berlin, 2026, 3, 29, 0));
}

}  // namespace

namespace {

// The store remembers what it wrote; a store that reads the file cold must see the same.
TEST_F(DailyMonitorStoreTest, ASavedLogReadsBackTheSameFromMemoryAndFromDisk)
{
    const DailyMonitorStore s = store();
    // Three quarters of a second past the full second, while the file keeps whole seconds. The log
    // in memory must lose the fraction too, or the two loads would differ.
    const QDateTime base = at(tokyo, 2026, 5, 1, 8).addMSecs(750);
    MonitorEvent withObservation = eventAt(base.addMSecs(400), EventLevel::critical);
    withObservation.cpuObservation = CPUObservation{QUuid::createUuid(), CPUObservation::Kind::thermal, base.addMSecs(1),
                                                    base.addMSecs(999), CPUObservation::State::running, 0, 3, true};
    MonitorEvent undated = eventAt(base);
    // A placeholder date far in the past still has a file form and must survive the save, unlike
    // the dates tried at the end.
    undated.timestamp = distantPast();
    DailyMonitorSample sample = sampleAt(base);
    // Slightly more than 0.3 as a double, so it comes back equal only if enough digits are
    // written.
    sample.cpuUsage = 0.1 + 0.2;
    // Far above 2^53, beyond which a double cannot hold every whole number, so the value must pass
    // through the file as an integer.
    sample.memoryTotalBytes = std::numeric_limits<quint64>::max();
    saveLog(s, QStringLiteral("2026-05-01-00"), {sample}, {withObservation, undated});

    const DailyMonitorLoadResult remembered = s.load(QStringLiteral("2026-05-01-00"));
    // A new store has nothing to remember and must read the file, which makes it the measure for
    // the first one.
    const DailyMonitorLoadResult cold = store().load(QStringLiteral("2026-05-01-00"));
    ASSERT_FALSE(cold.wasRecovered);
    EXPECT_EQ(remembered.wasRecovered, cold.wasRecovered);
    EXPECT_EQ(remembered.log.samples, cold.log.samples);
    ASSERT_EQ(remembered.log.events.size(), cold.log.events.size());
    for (size_t i = 0; i < cold.log.events.size(); ++i) {
        EXPECT_EQ(remembered.log.events[i].timestamp, cold.log.events[i].timestamp) << i;
        EXPECT_EQ(remembered.log.events[i].cpuObservation, cold.log.events[i].cpuObservation) << i;
    }
    // 08:00:00.750 comes back as 08:00:00, so the fraction is cut off and not rounded up.
    EXPECT_EQ(cold.log.samples[0].timestamp, at(tokyo, 2026, 5, 1, 8));

    // A date with no file form would make the file unreadable: the save fails and the
    // file keeps what it held.
    for (const QDateTime& unwritable : {QDateTime(), QDateTime(QDate(10000, 1, 1), QTime(0, 0), QTimeZone::utc())}) {
        undated.timestamp = unwritable;
        EXPECT_THROW(saveLog(s, QStringLiteral("2026-05-01-00"), {sample}, {undated}), DailyMonitorStoreError)
            << unwritable.toString(Qt::ISODate).toStdString();
        // Both are asked, because the store whose save failed must not go on showing the log it
        // could not write.
        for (const DailyMonitorStore& reader : {s, store()}) {
            const DailyMonitorLoadResult kept = reader.load(QStringLiteral("2026-05-01-00"));
            EXPECT_FALSE(kept.wasRecovered);
            // Two events are those of the first save; the refused log held one.
            EXPECT_EQ(kept.log.events.size(), 2u);
        }
    }
}

}  // namespace
