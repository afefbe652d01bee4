/*
 * Checks how the monitor's samples and events travel to and from its slot files, which each cover
 * half a day. A test moves the fake clock, lets the monitor run passes, then compares the file,
 * read as raw JSON or through the store, with what the monitor still holds in memory. The cases
 * follow a slot's life: the first save, the one-minute spacing, a failed save, an unusable file,
 * deletion after a long pause and the change at noon. The last start time in the defaults decides
 * whether old files survive, so tests that depend on it set or remove it before start().
 */
#include "tests/support/LocalMonitorFixture.h"
#include "app/core/MonitorSettings.h"

#include <QFile>

using namespace tarvel;
using namespace tarvel::test;

namespace {

class LocalMonitorHistoryTest : public LocalMonitorFixture {
protected:
    // Parses the file directly instead of through the store, so the key names and the text of the
    // dates are checked as written. A file that cannot be opened gives a JSON null.
    Json slotFile(const QString& key) const
    {
        QFile file(historyFolder() + QStringLiteral("/monitor-") + key + QStringLiteral(".json"));
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        return Json::parse(file.readAll().toStdString());
    }
    void writeSlotFile(const QString& key, const std::string& body) const
    {
        // The first use comes before a monitor has been made, so the folder may not be there yet.
        QDir().mkpath(historyFolder());
        QFile file(historyFolder() + QStringLiteral("/monitor-") + key + QStringLiteral(".json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body.data(), qint64(body.size()));
    }
    static int count(const LocalMonitor& monitor, const QString& title)
    {
        return int(std::count_if(monitor.events().begin(), monitor.events().end(),
                                 [&](const MonitorEvent& e) { return e.title == title; }));
    }
};

TEST_F(LocalMonitorHistoryTest, TwoMinutesFromAnEmptyFolderWriteOneSlotFile)
{
    auto monitor = makeMonitor();
    const QDateTime begin = clock.now();
    monitor->start();  // the first pass runs at once
    // A pass without an argument moves the clock two seconds, so 60 of them cover 120 seconds and
    // give samples at 0, 60 and 120.
    for (int i = 0; i < 60; ++i)
        pass(*monitor);
    monitor->stop();

    EXPECT_EQ(historyFiles(), QStringList{QStringLiteral("monitor-2026-05-01-00.json")});
    const Json body = slotFile(QStringLiteral("2026-05-01-00"));
    EXPECT_EQ(body["schemaVersion"], 2);
    EXPECT_EQ(body["slotKey"], "2026-05-01-00");
    std::vector<std::string> times;
    for (const Json& sample : body["samples"])
        times.push_back(sample["timestamp"]);
    EXPECT_EQ(times, (std::vector<std::string>{isoDateText(begin).toStdString(),
                                               isoDateText(begin.addSecs(60)).toStdString(),
                                               isoDateText(begin.addSecs(120)).toStdString()}));
    ASSERT_EQ(body["events"].size(), 1u);
    EXPECT_EQ(body["events"][0]["level"], Json::parse(R"({"info":{}})"));
    EXPECT_EQ(body["events"][0]["title"], text(u"監視記録を開始").toStdString());
    EXPECT_EQ(body["events"][0]["timestamp"], isoDateText(begin).toStdString());
    EXPECT_EQ(defaults->date(MonitorSettings::lastParentStartKey), begin);
}

TEST_F(LocalMonitorHistoryTest, SamplesArePersistedAtMostOnceAMinute)
{
    auto monitor = makeMonitor();
    monitor->start();
    pass(*monitor, 59);
    EXPECT_EQ(slotFile(QStringLiteral("2026-05-01-00"))["samples"].size(), 1u);
    pass(*monitor, 1);  // 60 seconds after the first
    EXPECT_EQ(slotFile(QStringLiteral("2026-05-01-00"))["samples"].size(), 2u);
    monitor->stop();
}

TEST_F(LocalMonitorHistoryTest, AFailedSaveDropsTheSampleWaitsAMinuteAndShowsTheEventKeptForTheNextSave)
{
    auto monitor = makeMonitor();
    monitor->start();  // sample 1 at 09:00:00
    monitor->finishHistoryWrites();
    int published = 0;
    QObject::connect(monitor.get(), &LocalMonitor::eventsChanged, [&] { ++published; });
    // Replaces the folder with a plain file of the same name, so nothing can be created under that
    // path until unblock() removes it. The earlier slot file is gone too, which means that a later
    // save has to write the whole log from memory.
    const auto block = [&] {
        ASSERT_TRUE(QDir(historyFolder()).removeRecursively());
        QFile blocker(historyFolder());  // a file where the folder should be
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    };
    const auto unblock = [&] {
        ASSERT_TRUE(QFile::remove(historyFolder()));
        ASSERT_TRUE(QDir().mkpath(historyFolder()));
    };
    block();
    // 1 MiB of swap in use out of 1 GiB is enough to raise the swap event.
    metrics->swap = SwapUsage{1 << 30, 1 << 20};
    pass(*monitor, 60);  // 09:01:00: the sample and the swap event cannot be saved
    // Shown at once all the same, to the dashboards and in the API's history.
    EXPECT_GT(published, 0);
    // Newest first, the order in which the monitor keeps its events.
    const std::vector<QString> shown = {text(u"スワップ使用を検出"), text(u"監視記録を開始")};
    ASSERT_EQ(newTitles(*monitor, 0), shown);
    EXPECT_EQ(monitor->periodHealth(), LocalMonitorHealth::warning);
    const DailyMonitorHistoryWindow window = monitor->historyWindow();
    ASSERT_EQ(window.events.size(), 2u);
    EXPECT_EQ(window.events[0].id, monitor->events()[0].id);
    const QUuid swapEvent = monitor->events()[0].id;
    unblock();
    pass(*monitor, 30);  // 09:01:30: no new attempt within a minute of the failed one
    // The deleted file has not been rewritten, so even the first sample is missing from the store
    // here.
    EXPECT_EQ(store().load(QStringLiteral("2026-05-01-00")).log.samples.size(), 0u);
    pass(*monitor, 30);  // 09:02:00: saved again, with the event kept in memory
    const DailyMonitorLog saved = store().load(QStringLiteral("2026-05-01-00")).log;
    // The samples of 09:00:00 and 09:02:00; the one of 09:01:00 was dropped with its failed save,
    // while the swap event of that pass was kept.
    ASSERT_EQ(saved.samples.size(), 2u);
    EXPECT_EQ(saved.samples[1].timestamp, clock.now());
    ASSERT_EQ(saved.events.size(), 2u);
    EXPECT_EQ(saved.events[0].id, swapEvent);
    EXPECT_EQ(newTitles(*monitor, 0), shown);
    monitor->stop();
}

TEST_F(LocalMonitorHistoryTest, AnUnusableCurrentSlotStartsEmptyRaisesOneRecoveryWarningAndIsReplaced)
{
    // A valid empty log, used for the truncated case: its first 30 characters end just after the
    // opening quote of the slot key's value.
    const std::string good = R"({"schemaVersion":2,"slotKey":"2026-05-01-00","samples":[],"events":[]})";
    const std::pair<const char*, std::string> cases[] = {
        {"wrong slot key", R"({"schemaVersion":2,"slotKey":"2026-05-01-12","samples":[],"events":[]})"},
        {"schema version 1", R"({"schemaVersion":1,"slotKey":"2026-05-01-00","samples":[],"events":[]})"},
        {"broken date", R"({"schemaVersion":2,"slotKey":"2026-05-01-00","samples":[],"events":[{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","timestamp":"2026-05-01 01:00:00","time":"10:00:00","level":{"info":{}},"source":"s","title":"t","detail":"d"}]})"},
        {"truncated", good.substr(0, 30)},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        writeSlotFile(QStringLiteral("2026-05-01-00"), body);
        // The round before left its start time here; without it each case runs as a first start.
        defaults->remove(MonitorSettings::lastParentStartKey);
        auto monitor = makeMonitor();
        monitor->start();
        pass(*monitor);
        monitor->stop();

        const QString recovery = text(u"同日の記録を再開");
        EXPECT_EQ(count(*monitor, recovery), 1);
        EXPECT_EQ(monitor->events().back().title, recovery);  // raised before the start event
        EXPECT_EQ(monitor->periodHealth(), LocalMonitorHealth::warning);
        const DailyMonitorLoadResult reread = store().load(QStringLiteral("2026-05-01-00"));
        EXPECT_FALSE(reread.wasRecovered);
        EXPECT_EQ(reread.log.events.size(), 2u);
    }
}

TEST_F(LocalMonitorHistoryTest, AStartTwelveHoursAfterTheLastDeletesTheHistory)
{
    const QDateTime now = clock.now();
    // 43199 and 43200 seconds: a pause of exactly twelve hours already counts as long enough to
    // delete.
    for (qint64 pause : {12 * 3600 - 1, 12 * 3600}) {
        SCOPED_TRACE(pause);
        DailyMonitorLog kept;
        kept.slotKey = QStringLiteral("2026-05-01-00");
        MonitorEvent old;
        old.id = QUuid::createUuid();
        old.timestamp = now.addSecs(-60);
        old.time = QStringLiteral("08:59:00");
        old.level = EventLevel::critical;
        kept.events = {old};
        store().save(kept);
        // The older day format has a day key and events with a time but no timestamp, so the date
        // must come from the day key: 2026-04-30 with 22:00:00 falls in slot 2026-04-30-12.
        const std::string dayFile =
            R"({"schemaVersion":1,"dayKey":"2026-04-30","samples":[],"events":[{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","time":"22:00:00","level":{"warning":{}},"source":"s","title":"day","detail":"d"}]})";
        QFile legacy(historyFolder() + QStringLiteral("/monitor-2026-04-30.json"));
        ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
        legacy.write(dayFile.data(), qint64(dayFile.size()));
        legacy.close();
        defaults->setDate(MonitorSettings::lastParentStartKey, now.addSecs(-pause));

        auto monitor = makeMonitor();
        monitor->start();
        monitor->stop();
        if (pause < 12 * 3600) {
            // Migrated and kept: the day file's event lands in its afternoon slot.
            EXPECT_EQ(historyFiles(), QStringList({QStringLiteral("monitor-2026-04-30-12.json"),
                                                   QStringLiteral("monitor-2026-05-01-00.json")}));
            EXPECT_EQ(count(*monitor, QStringLiteral("day")), 1);
            // The critical event saved for the current slot was loaded again; the day file's
            // warning belongs to an earlier slot.
            EXPECT_EQ(monitor->periodHealth(), LocalMonitorHealth::critical);
        } else {
            EXPECT_EQ(historyFiles(), QStringList{QStringLiteral("monitor-2026-05-01-00.json")});
            ASSERT_EQ(monitor->events().size(), 1u);
            EXPECT_EQ(monitor->events()[0].title, text(u"監視記録を開始"));
            EXPECT_EQ(monitor->periodHealth(), LocalMonitorHealth::normal);
        }
        EXPECT_EQ(defaults->date(MonitorSettings::lastParentStartKey), now);
    }
}

TEST_F(LocalMonitorHistoryTest, ANewSlotSavesTheOldOneAndStartsFromItsOwnFile)
{
    // One minute before the slot changes, so of the two 30-second passes the first puts the
    // critical event in the old slot and the second lands in the new one.
    clock.set(QDateTime(QDate(2026, 5, 1), QTime(11, 59, 0), zone));
    auto monitor = makeMonitor();
    monitor->start();
    metrics->fileSystem = FileSystemCapacity{100, 4};  // 96 % used: a critical event
    pass(*monitor, 30);
    ASSERT_EQ(monitor->periodHealth(), LocalMonitorHealth::critical);

    pass(*monitor, 30);  // 12:00:00
    monitor->stop();
    EXPECT_EQ(historyFiles(), QStringList({QStringLiteral("monitor-2026-05-01-00.json"),
                                           QStringLiteral("monitor-2026-05-01-12.json")}));
    // Only the current slot's events count for the period health; the list spans both.
    EXPECT_EQ(monitor->periodHealth(), LocalMonitorHealth::normal);
    // The start and the storage event, both from the slot that ended.
    EXPECT_EQ(monitor->events().size(), 2u);
    EXPECT_EQ(monitor->historyWindow().slotKey, "2026-05-01-12");
}

}  // namespace
