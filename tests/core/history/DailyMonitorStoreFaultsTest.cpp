// History files meeting what a user's disk can hold: a full file system, junk files and
// links planted at a slot file's name.
#include "app/core/history/BoundedFileRead.h"
#include "app/core/history/DailyMonitorStore.h"
#include "tests/support/FileFaults.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvel;
using tarvel::test::FileSizeLimit;
using tarvel::test::LoggedWarnings;

namespace {

const QTimeZone tokyo("Asia/Tokyo");
const char* historyCategory = "com.vesk.Tarvel-Monitor.History";

class DailyMonitorStoreFaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir().mkpath(directory()));
    }

    QString directory() const { return folder.filePath(QStringLiteral("DailyHistory")); }
    DailyMonitorStore store() const { return DailyMonitorStore(directory(), tokyo); }
    QString slotPath() const { return store().filePath(key); }

    // A log of `count` samples a minute apart from the slot's start.
    DailyMonitorLog logOf(int count) const
    {
        DailyMonitorLog log;
        log.slotKey = key;
        const QDateTime start = *store().slotDate(key);
        for (int i = 0; i < count; ++i) {
            DailyMonitorSample sample;
            sample.timestamp = start.addSecs(60 * i).toUTC();
            sample.cpuUsage = 0.25;
            sample.chatGPT.appName = QStringLiteral("Codex (Service)");
            sample.ollama.appName = QStringLiteral("Ollama");
            log.samples.push_back(sample);
        }
        return log;
    }

    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void write(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    }

    QTemporaryDir folder;
    const QString key = QStringLiteral("2026-05-01-00");
};

TEST_F(DailyMonitorStoreFaultsTest, AFullDiskLeavesTheOldFileWholeAndIsLoggedOnce)
{
    const DailyMonitorStore history = store();
    history.save(logOf(1));
    const QByteArray good = contents(slotPath());
    const QByteArray bigger = Json(logOf(40)).dump().c_str();
    ASSERT_GT(bigger.size(), 4 * good.size());

    LoggedWarnings warnings(historyCategory);
    {
        // Room for the old file but not the new one: the write, not the rename, fails.
        FileSizeLimit limit(rlim_t(2 * good.size()));
        for (int attempt = 0; attempt < 3; ++attempt)
            EXPECT_THROW(history.save(logOf(40)), DailyMonitorStoreError);
    }
    EXPECT_EQ(contents(slotPath()), good);
    EXPECT_EQ(QDir(directory()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(slotPath()).fileName()})
        << "no temporary file is left behind";
    EXPECT_FALSE(history.load(key).wasRecovered);
    EXPECT_EQ(history.load(key).log.samples.size(), 1u);

    ASSERT_EQ(warnings.lines().size(), 1) << warnings.lines().join(u'\n').toStdString();
    EXPECT_TRUE(warnings.lines().first().contains(slotPath()));
    EXPECT_TRUE(warnings.lines().first().contains(QString::fromLocal8Bit(strerror(EFBIG))));

    // Space again: the next save writes the whole file, and a later failure is news again.
    history.save(logOf(40));
    EXPECT_EQ(history.load(key).log.samples.size(), 40u);
    {
        FileSizeLimit limit(rlim_t(good.size()));
        EXPECT_THROW(history.save(logOf(41)), DailyMonitorStoreError);
    }
    EXPECT_EQ(warnings.lines().size(), 2);
    EXPECT_EQ(store().load(key).log.samples.size(), 40u);
}

TEST(BoundedFileRead, ReadsIntoABufferOfTheSizeSeenAndNeverPastTheLimit)
{
    // The text read is kept for as long as its slot is shown: a 2 KiB file must not hold on
    // to a buffer of the 16 MiB it might at most have been.
    constexpr qint64 limit = 16 * 1024 * 1024;
    const struct {
        const char* what;
        qint64 size;      // what the device holds
        qint64 expected;  // what it was seen to hold
        qint64 limit;
        qint64 read;
    } cases[] = {
        {"as it was seen", 2048, 2048, limit, 2048},
        {"grown since it was seen", 300'000, 2048, limit, 300'000},
        {"shrunk since", 1000, 2048, limit, 1000},
        {"empty", 0, 0, limit, 0},
        {"above the limit: one byte more tells it", 10'000, 10'000, 4096, 4097},
        {"grown past the limit", 10'000, 100, 4096, 4097},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray data(c.size, 'x');
        QBuffer device(&data);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        const QByteArray text = readAtMost(device, c.expected, c.limit);
        EXPECT_EQ(text.size(), c.read);
        EXPECT_LT(text.capacity(), std::max<qint64>(2 * c.read, 128 * 1024));
    }
}

TEST_F(DailyMonitorStoreFaultsTest, AFileAboveTheSizeLimitIsRefusedUnread)
{
    // A well-formed slot padded past the limit: only the size can refuse it.
    QByteArray text = Json(logOf(2)).dump().c_str();
    text.append(QByteArray(DailyMonitorStore::maximumFileSize, ' '));
    write(slotPath(), text);
    text = {};

    LoggedWarnings warnings(historyCategory);
    const DailyMonitorStore history = store();
    const DailyMonitorLoadResult loaded = history.load(key);
    EXPECT_TRUE(loaded.wasRecovered);
    EXPECT_TRUE(loaded.log.samples.empty());
    EXPECT_TRUE(history.historyWindow(*history.slotDate(key)).recovered);
    ASSERT_EQ(warnings.lines().size(), 1);
    EXPECT_TRUE(warnings.lines().first().contains(QStringLiteral("above the limit")));

    // The next save replaces it with a file of usual size.
    history.save(logOf(2));
    EXPECT_FALSE(history.load(key).wasRecovered);
    EXPECT_LT(QFileInfo(slotPath()).size(), 4096);
}

TEST_F(DailyMonitorStoreFaultsTest, ASlotFileOfSixteenMebibytesIsReadAndOneByteMoreIsRefused)
{
    const struct {
        const char* what;
        qint64 size;
        bool read;
    } cases[] = {
        {"exactly 16 MiB", 16'777'216, true},
        {"one byte over", 16'777'217, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A well-formed slot padded with spaces to the size: only the size can refuse it.
        QByteArray text = Json(logOf(2)).dump().c_str();
        text.append(QByteArray(c.size - text.size(), ' '));
        write(slotPath(), text);
        ASSERT_EQ(QFileInfo(slotPath()).size(), c.size);
        text = {};

        LoggedWarnings warnings(historyCategory);
        const DailyMonitorLoadResult loaded = store().load(key);
        EXPECT_EQ(loaded.wasRecovered, !c.read);
        EXPECT_EQ(loaded.log.samples.size(), c.read ? 2u : 0u);
        EXPECT_EQ(warnings.lines().size(), c.read ? 0 : 1) << warnings.lines().join(u'\n').toStdString();
    }
}

TEST_F(DailyMonitorStoreFaultsTest, AFailedFileIsKnownByItsStampAndReadAgainOnlyOnceItChanges)
{
    const QByteArray valid = Json(logOf(1)).dump().c_str();
    QByteArray junk(valid.size(), 'x');
    write(slotPath(), junk);
    const QDateTime modified = QDateTime::currentDateTimeUtc().addSecs(-60);
    {
        QFile file(slotPath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    const DailyMonitorStore history = store();
    EXPECT_TRUE(history.load(key).wasRecovered);

    // Same size, same time, same file: the store does not read it again.
    {
        QFile file(slotPath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(valid), valid.size());
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(history.load(key).wasRecovered);

    // A new modification time makes it a new file.
    {
        QFile file(slotPath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified.addSecs(5), QFileDevice::FileModificationTime));
    }
    const DailyMonitorLoadResult loaded = history.load(key);
    EXPECT_FALSE(loaded.wasRecovered);
    EXPECT_EQ(loaded.log.samples.size(), 1u);
}

TEST_F(DailyMonitorStoreFaultsTest, ALinkAtTheSlotFileNameIsReplacedNeverWrittenThrough)
{
    const QString victim = folder.filePath(QStringLiteral("someone-elses-file"));
    write(victim, "keep me");
    ASSERT_TRUE(QFile::link(victim, slotPath()));

    store().save(logOf(3));

    EXPECT_EQ(contents(victim), "keep me");
    const QFileInfo slot(slotPath());
    EXPECT_FALSE(slot.isSymLink());
    EXPECT_TRUE(slot.isFile());
    EXPECT_EQ(store().load(key).log.samples.size(), 3u);
}

TEST_F(DailyMonitorStoreFaultsTest, SomethingOtherThanAFileAtTheSlotNameIsUnusableAndTheSaveFails)
{
    ASSERT_TRUE(QDir().mkpath(slotPath()));
    LoggedWarnings warnings(historyCategory);
    const DailyMonitorStore history = store();
    EXPECT_TRUE(history.load(key).wasRecovered);
    EXPECT_THROW(history.save(logOf(1)), DailyMonitorStoreError);
    EXPECT_TRUE(QFileInfo(slotPath()).isDir());
    EXPECT_EQ(warnings.lines().size(), 2) << "one load and one save failure";
}

}  // namespace
