/*
 * Drives the history recorder with times picked by the test, so slot changes, the one-minute
 * spacing of samples and the long-pause reset are checked without waiting. The usual order is
 * resetOrMigrate, then prepareSlot, then samples or events. A sample enters the open slot in
 * memory at once, while a worker writes its file, so a test calls finishWrites before it looks at
 * the disk. The settings and the history files both live in a temporary folder made anew for each
 * test.
 */
#include "app/core/history/MonitorHistoryRecorder.h"
#include "app/core/MonitorSettings.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// A history recorder over a folder of its own; every time is given by the test.
class MonitorHistoryRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::application();
        ASSERT_TRUE(folder.isValid());
    }

    QString historyFolder() const { return folder.filePath(QStringLiteral("DailyHistory")); }
    // The files once the writes handed to the recorder's worker have ended.
    QStringList files()
    {
        history.finishWrites();
        // Sorted by name, so the list comes in slot order: "-00" before "-12".
        return QDir(historyFolder()).entryList(QDir::Files, QDir::Name);
    }
    // Only the availability and the time are set; the tests look at times and counts, not at
    // measured values.
    LocalMonitorSnapshot measurementAt(const QDateTime& time) const
    {
        LocalMonitorSnapshot s;
        s.isAvailable = true;
        s.refreshedAt = time;
        return s;
    }

    // The order of these members matters: the settings and the recorder take their paths from the
    // folder, so it is built first and, being destroyed last, outlives both.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.conf"))};
    // A fixed zone keeps slot names the same on every machine; they follow this zone, not UTC.
    MonitorHistoryRecorder history{defaults, historyFolder(), QTimeZone("Asia/Tokyo")};
    // 09:00 in Tokyo: the slot "2026-05-01-00" (midnight to noon).
    QDateTime start{QDate(2026, 5, 1), QTime(0, 0), QTimeZone::utc()};
};

TEST_F(MonitorHistoryRecorderTest, OpensEachSlotOnceAndStoresASampleAtMostOnceAMinute)
{
    // With no earlier start stored there is nothing to reset, so the answer is false, but the
    // start is still recorded for the next one to compare with.
    EXPECT_FALSE(history.resetOrMigrate(start));
    EXPECT_EQ(defaults.date(MonitorSettings::lastParentStartKey), start);
    ASSERT_TRUE(history.prepareSlot(start));
    EXPECT_FALSE(history.prepareSlot(start.addSecs(3600))) << "same slot";

    // Offers 76 samples, at 0, 2, 4 and so on up to 150 seconds. Those at 0, 60 and 120 are kept;
    // the next would be due at 180.
    for (int second = 0; second <= 150; second += 2)
        history.persistSampleIfNeeded(measurementAt(start.addSecs(second)));
    ASSERT_TRUE(history.currentLog());
    std::vector<QDateTime> times;
    for (const auto& sample : history.currentLog()->samples)
        times.push_back(sample.timestamp);
    EXPECT_EQ(times, (std::vector<QDateTime>{start, start.addSecs(60), start.addSecs(120)}));
    EXPECT_EQ(files(), QStringList{QStringLiteral("monitor-2026-05-01-00.json")});

    // Noon in Tokyo: the next slot starts empty; the old one stays on disk.
    const QDateTime noon = start.addSecs(3 * 3600);
    // 03:00 UTC is 12:00 in Tokyo, where the second half of the day begins, so this call returns a
    // slot where the one an hour after the start did not.
    const auto next = history.prepareSlot(noon);
    ASSERT_TRUE(next);
    EXPECT_TRUE(history.currentLog()->samples.empty());
    EXPECT_TRUE(next->slotEvents.empty());
    history.persistSampleIfNeeded(measurementAt(noon));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("monitor-2026-05-01-00.json"),
                                    QStringLiteral("monitor-2026-05-01-12.json")}));
}

TEST_F(MonitorHistoryRecorderTest, SamplesAreWrittenByTheWorkerInOrderWithTheEventsBetweenThem)
{
    history.resetOrMigrate(start);
    history.prepareSlot(start);
    history.persistSampleIfNeeded(measurementAt(start));
    EXPECT_TRUE(history.hasPendingWrites()) << "the sample's file is the worker's to write";
    EXPECT_EQ(history.currentLog()->samples.size(), 1u) << "the slot in memory has it at once";

    // An event is written after the sample before it, and its window reads both.
    MonitorEvent event;
    event.id = QUuid::createUuid();
    event.timestamp = start.addSecs(10);
    event.title = QStringLiteral("first");
    const auto window = history.appendEvent(event);
    ASSERT_TRUE(window);
    // Holds the new event alone, as nothing was recorded before it.
    EXPECT_EQ(window->size(), 1u);
    // appendEvent leaves no write pending, so the file can be loaded on the next line without
    // finishWrites.
    EXPECT_FALSE(history.hasPendingWrites());
    EXPECT_EQ(history.store().load(QStringLiteral("2026-05-01-00")).log.samples.size(), 1u);

    // Samples handed over in a row reach the file one after another, the event kept.
    history.persistSampleIfNeeded(measurementAt(start.addSecs(60)));
    history.persistSampleIfNeeded(measurementAt(start.addSecs(120)));
    history.finishWrites();
    const DailyMonitorLog saved = history.store().load(QStringLiteral("2026-05-01-00")).log;
    std::vector<QDateTime> times;
    for (const auto& sample : saved.samples)
        times.push_back(sample.timestamp);
    EXPECT_EQ(times, (std::vector<QDateTime>{start, start.addSecs(60), start.addSecs(120)}));
    ASSERT_EQ(saved.events.size(), 1u);
    EXPECT_EQ(saved.events[0].title, QStringLiteral("first"));
    // Asked one second after the last sample, the window spans all three.
    EXPECT_EQ(history.historyWindow(start.addSecs(121)).samples.size(), 3u);
}

// The window's samples are read from the files: one asked for right after a sample was handed
// to the worker holds it, however far the worker has got by then.
TEST_F(MonitorHistoryRecorderTest, TheWindowAskedRightAfterASampleHoldsIt)
{
    history.resetOrMigrate(start);
    history.prepareSlot(start);
    // Whole minutes apart, so that no sample is dropped by the one-minute rule. The window must
    // hold 1 sample at minute 0 and 20 at minute 19, with no finishWrites between the two calls.
    for (int minute = 0; minute < 20; ++minute) {
        const QDateTime time = start.addSecs(60 * minute);
        history.persistSampleIfNeeded(measurementAt(time));
        ASSERT_EQ(history.historyWindow(time).samples.size(), std::size_t(minute + 1)) << "minute " << minute;
    }
}

TEST_F(MonitorHistoryRecorderTest, AFailedWriteOnTheWorkerGivesTheSampleBack)
{
    history.resetOrMigrate(start);
    // The slot is opened while the folder is still usable; only the write of the sample is meant
    // to fail.
    history.prepareSlot(start);
    // A file where the folder should be: the worker cannot write.
    QDir(historyFolder()).removeRecursively();
    QFile blocker(historyFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    history.persistSampleIfNeeded(measurementAt(start));
    history.finishWrites();
    // The sample was put in memory when it was handed over; once the failure is known it is taken
    // out again, so memory does not claim what the disk lacks.
    EXPECT_TRUE(history.currentLog()->samples.empty());
    history.persistSampleIfNeeded(measurementAt(start.addSecs(30)));
    EXPECT_TRUE(history.currentLog()->samples.empty()) << "no new attempt within a minute of the failed one";
}

TEST_F(MonitorHistoryRecorderTest, AStartAfterTwelveHoursRemovesTheHistoryAndAnEarlierOneKeepsIt)
{
    history.resetOrMigrate(start);
    history.prepareSlot(start);
    history.persistSampleIfNeeded(measurementAt(start));
    ASSERT_EQ(files().size(), 1u);

    // One millisecond short of the long pause: the files and the open slot both stay.
    const QDateTime almost = start.addMSecs(MonitorHistoryRecorder::longPauseMs - 1);
    EXPECT_FALSE(history.resetOrMigrate(almost));
    EXPECT_EQ(files().size(), 1u);
    EXPECT_TRUE(history.currentLog());

    // Exactly longPauseMs after the start before it, which is already enough to remove the
    // history. No slot is open afterwards, so events are refused.
    const QDateTime later = almost.addMSecs(MonitorHistoryRecorder::longPauseMs);
    EXPECT_TRUE(history.resetOrMigrate(later));
    EXPECT_TRUE(files().isEmpty());
    EXPECT_FALSE(history.currentLog());
    EXPECT_FALSE(history.appendEvent(MonitorEvent{})) << "no open slot takes the event";
    EXPECT_EQ(defaults.date(MonitorSettings::lastParentStartKey), later);
}

TEST_F(MonitorHistoryRecorderTest, AnUnreadableSlotIsReportedAsARecoveryOnce)
{
    QDir().mkpath(historyFolder());
    QFile junk(historyFolder() + QStringLiteral("/monitor-2026-05-01-00.json"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("{not json");
    // Closing flushes the text, so the recorder finds the broken file on disk.
    junk.close();

    // An unreadable file does not keep the slot from opening. The recovery is kept until it is
    // taken, and taking it clears it.
    ASSERT_TRUE(history.prepareSlot(start));
    EXPECT_TRUE(history.takePendingRecovery());
    EXPECT_FALSE(history.takePendingRecovery());
}

}  // namespace
