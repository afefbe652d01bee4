/*
 * Checks how the history recorder sorts samples into twelve-hour slot files, thins them to one a
 * minute and drops the lot after a long pause. The recorder gets a temporary folder, its own
 * defaults and a fixed Tokyo zone, so the machine's zone has no say in a file name. The first two
 * tests call resetOrMigrate, prepareSlot and persistSampleIfNeeded in that order, then compare the
 * open log with the files on disk. The time of the last start passes from one resetOrMigrate call
 * to the next through the defaults.
 */
#include "app/core/MonitorHistoryRecorder.h"
#include "app/core/MonitorSettings.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// A history recorder over a folder of its own; every time is given by the test.
class MonitorHistoryRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::application();
        // A fatal failure here keeps the test body from running without a usable folder.
        ASSERT_TRUE(folder.isValid());
    }

    QString historyFolder() const { return folder.filePath(QStringLiteral("DailyHistory")); }
    QStringList files() const { return QDir(historyFolder()).entryList(QDir::Files, QDir::Name); }
    LocalMonitorSnapshot measurementAt(const QDateTime& time) const
    {
        LocalMonitorSnapshot s;
        s.isAvailable = true;
        s.refreshedAt = time;
        return s;
    }

    // Members are built in the order they are declared: the folder must exist before defaults and
    // history take paths inside it, and defaults before history refers to it.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.conf"))};
    MonitorHistoryRecorder history{defaults, historyFolder(), QTimeZone("Asia/Tokyo")};
    // 09:00 in Tokyo: the slot "2026-05-01-00" (midnight to noon).
    QDateTime start{QDate(2026, 5, 1), QTime(0, 0), QTimeZone::utc()};
};

TEST_F(MonitorHistoryRecorderTest, OpensEachSlotOnceAndStoresASampleAtMostOnceAMinute)
{
    EXPECT_FALSE(history.resetOrMigrate(start));
    EXPECT_EQ(defaults.date(MonitorSettings::lastParentStartKey), start);
    ASSERT_TRUE(history.prepareSlot(start));
    EXPECT_FALSE(history.prepareSlot(start.addSecs(3600))) << "same slot";

    // Samples come every two seconds from 0 to 150, and those at 0, 60 and 120 are kept; the last
    // one is only 30 seconds after the third.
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
    // Three hours after 09:00 is exactly 12:00 in Tokyo, so the boundary itself already belongs to
    // the slot ending in 12.
    const auto next = history.prepareSlot(noon);
    ASSERT_TRUE(next);
    EXPECT_TRUE(history.currentLog()->samples.empty());
    EXPECT_TRUE(next->slotEvents.empty());
    history.persistSampleIfNeeded(measurementAt(noon));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("monitor-2026-05-01-00.json"),
                                    QStringLiteral("monitor-2026-05-01-12.json")}));
}

TEST_F(MonitorHistoryRecorderTest, AStartAfterTwelveHoursRemovesTheHistoryAndAnEarlierOneKeepsIt)
{
    history.resetOrMigrate(start);
    history.prepareSlot(start);
    history.persistSampleIfNeeded(measurementAt(start));
    ASSERT_EQ(files().size(), 1u);

    // One millisecond short of the long pause: the folder and the open log must both survive.
    const QDateTime almost = start.addMSecs(MonitorHistoryRecorder::longPauseMs - 1);
    EXPECT_FALSE(history.resetOrMigrate(almost));
    EXPECT_EQ(files().size(), 1u);
    EXPECT_TRUE(history.currentLog());

    // This lies exactly one long pause after the previous call and nearly two after the first.
    const QDateTime later = almost.addMSecs(MonitorHistoryRecorder::longPauseMs);
    EXPECT_TRUE(history.resetOrMigrate(later));
    EXPECT_TRUE(files().isEmpty());
    EXPECT_FALSE(history.currentLog());
    EXPECT_FALSE(history.appendEvent(MonitorEvent{})) << "no open slot takes the event";
    EXPECT_EQ(defaults.date(MonitorSettings::lastParentStartKey), later);
}

TEST_F(MonitorHistoryRecorderTest, AnUnreadableSlotIsReportedAsARecoveryOnce)
{
    // QFile creates no missing folders, so opening the file would fail without this.
    QDir().mkpath(historyFolder());
    QFile junk(historyFolder() + QStringLiteral("/monitor-2026-05-01-00.json"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("{not json");
    junk.close();

    // The slot opens although its file cannot be parsed; the damage is told separately, and taking
    // the recovery clears it, so the second call finds none.
    ASSERT_TRUE(history.prepareSlot(start));
    EXPECT_TRUE(history.takePendingRecovery());
    EXPECT_FALSE(history.takePendingRecovery());
}

}  // namespace
