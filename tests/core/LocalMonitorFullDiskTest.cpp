// The local monitor with its history folder on a full file system.
#include "tests/support/FileFaults.h"
#include "tests/support/LocalMonitorFixture.h"

#include <QFile>

using namespace tarvel;
using namespace tarvel::test;

namespace {

class LocalMonitorFullDiskTest : public LocalMonitorFixture {
protected:
    QString slotPath() const { return store().filePath(QStringLiteral("2026-05-01-00")); }
    QByteArray slotText() const
    {
        // An unreadable file gives an empty array, just as an empty file would, so the comparison
        // below means something only because the first load proves that a sample was stored.
        QFile file(slotPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(LocalMonitorFullDiskTest, SamplingGoesOnTheFailureIsLoggedOnceAndTheNextSaveWritesAWholeFile)
{
    auto monitor = makeMonitor();
    monitor->start();
    // Waits until the start's save has reached the disk, because the size limit is worked out from
    // this file's length.
    monitor->finishHistoryWrites();
    const QByteArray before = slotText();
    ASSERT_EQ(store().load(QStringLiteral("2026-05-01-00")).log.samples.size(), 1u);

    LoggedWarnings warnings("com.vesk.Tarvel-Monitor.History");
    {
        // No room for one more sample.
        FileSizeLimit full(rlim_t(before.size() + 16));
        // Five failing attempts, 60 seconds apart, so a warning repeated with each attempt would
        // leave five lines instead of the one expected below.
        for (int minute = 0; minute < 5; ++minute) {
            pass(*monitor, 60);
            EXPECT_TRUE(monitor->snapshot().isAvailable);
            EXPECT_EQ(monitor->snapshot().refreshedAt, clock.now()) << "sampling goes on";
        }
        EXPECT_EQ(slotText(), before) << "the last whole file stays";
        EXPECT_EQ(monitor->historyWindow().samples.size(), 1u) << "history is still served";
    }
    ASSERT_EQ(warnings.lines().size(), 1) << warnings.lines().join(u'\n').toStdString();
    EXPECT_TRUE(warnings.lines().first().contains(slotPath()));

    // Space again: the next attempt, a minute after the last, writes a complete file.
    pass(*monitor, 60);
    const DailyMonitorLoadResult loaded = store().load(QStringLiteral("2026-05-01-00"));
    EXPECT_FALSE(loaded.wasRecovered);
    // The sample from the start and the one just taken; the five taken while the disk was full are
    // not written afterwards.
    ASSERT_EQ(loaded.log.samples.size(), 2u);
    EXPECT_EQ(loaded.log.samples.back().timestamp, clock.now());
    EXPECT_EQ(warnings.lines().size(), 1);
    monitor->stop();
}

}  // namespace
