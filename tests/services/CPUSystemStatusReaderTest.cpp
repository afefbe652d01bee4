// The CPU status reply: thermal level, the report-folder scan, the kernel's log in a journal
// file, pstore's panic logs, and when the sources are read again.
#include "platform/linux/JournalKernelLog.h"
#include "platform/linux/SysfsThermalPressure.h"
#include "services/ai-process-sampler/CPUSystemStatusReader.h"
#include "tests/platform/FileTree.h"
#include "tests/services/KernelJournal.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FileFaults.h"
#include "tests/support/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel {
namespace {

// The fake clock starts here and file and panic times are given as offsets from it, so the age
// limits can be tested to the second, independent of the machine's clock.
const QDateTime scanTime(QDate(2026, 6, 1), QTime(9, 0), QTimeZone::utc());

// Builds the two-line form: a header with type and time, then a body with the panic text. For a
// UTC time Qt::ISODate ends in Z and drops milliseconds. No incident id is written, so the
// report's id follows from its file name, which idOf relies on.
QByteArray panicReport(const QDateTime& when, const char* panic = "AP watchdog expired", const char* type = "210")
{
    return QByteArray("{\"bug_type\":\"") + type + "\",\"timestamp\":\"" +
           when.toString(Qt::ISODate).toUtf8() + "\"}\n{\"panicString\":\"" + panic + "\"}";
}

// Stands in for the sensors with one unchanging answer; an empty value plays a level that could
// not be read.
class FixedThermal final : public ThermalPressure {
public:
    explicit FixedThermal(std::optional<quint64> value) : m_value(value) {}
    std::optional<quint64> level() override { return m_value; }

private:
    std::optional<quint64> m_value;
};

class CPUStatus : public ::testing::Test {
protected:
    // The contents go in first, because writing afterwards would move the modification time again.
    // ReadWrite opens the file without truncating it. A failed ASSERT leaves only this helper, not
    // the calling test.
    void report(const QString& name, const QByteArray& contents, const QDateTime& modified)
    {
        folder.write(name, contents);
        QFile file(folder.root() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    // The kernel log and pstore stay unset, so diagnosticsAvailable depends on the report folder
    // alone. Each call builds a reader that has not scanned yet; a test about repeated reading has
    // to hold on to one reader.
    std::unique_ptr<CPUSystemStatusReader> reader(std::unique_ptr<ThermalPressure> thermal = nullptr)
    {
        CPUSystemStatusReader::Sources sources;
        sources.thermal = std::move(thermal);
        sources.reportFolder = folder.root();
        return std::make_unique<CPUSystemStatusReader>(std::move(sources), clock);
    }

    // Keeps the order of the reply, so comparing the lists also checks the sorting. A missing list
    // and an empty one both give an empty result.
    static QStringList ids(const QVariantMap& reply)
    {
        QStringList list;
        for (const QVariant& report : reply.value(QStringLiteral("cpuFailureReports")).toList())
            list.append(report.toMap().value(QStringLiteral("id")).toString());
        return list;
    }

    static QString idOf(const QString& fileName) { return CPUFailureRecord::uuidText(CPUFailureRecord::stableID(fileName)); }

    test::FileTree folder;
    // The reader follows later calls of advance() on this clock, which is how the tests below let
    // time pass without sleeping.
    test::FakeClock clock{scanTime};
};

TEST_F(CPUStatus, TheScanTakesRecentSmallReportFilesOnly)
{
    // One panic ten minutes old serves nearly all files, so each is taken or refused for its own
    // age, size, name or type.
    const QDateTime panic = scanTime.addSecs(-600);
    // 43,200 seconds are twelve hours. The limit itself still counts, and one second more, as in
    // the next file, is too old.
    report(QStringLiteral("twelve-hours.ips"), panicReport(panic), scanTime.addSecs(-43'200));
    report(QStringLiteral("too-old.ips"), panicReport(panic), scanTime.addSecs(-43'201));
    // A file dated even ten seconds ahead of the clock is left out, although the panic inside it
    // is recent.
    report(QStringLiteral("future.ips"), panicReport(panic), scanTime.addSecs(10));
    QByteArray largest = panicReport(panic);
    // Padded with blanks to exactly 2 MiB, the largest size that is read. JSON allows blanks at
    // the end, so the report stays valid; the single extra blank in too-large.ips crosses the
    // limit.
    largest.append(QByteArray(2'097'152 - largest.size(), ' '));
    report(QStringLiteral("largest.ips"), largest, scanTime.addSecs(-60));
    report(QStringLiteral("too-large.ips"), largest + ' ', scanTime.addSecs(-60));
    // Together with Mixed.Panic this shows that the extension is matched without regard to case.
    report(QStringLiteral("UPPER.IPS"), panicReport(panic), scanTime.addSecs(-120));
    report(QStringLiteral("Mixed.Panic"), "panic(cpu 2): CPU 2 unresponsive\nDate/Time: 2026-06-01 08:50:00 +0000\n",
           scanTime.addSecs(-180));
    report(QStringLiteral(".hidden.ips"), panicReport(panic), scanTime.addSecs(-60));
    report(QStringLiteral("notes.txt"), panicReport(panic), scanTime.addSecs(-60));
    report(QStringLiteral("not-a-panic.ips"), panicReport(panic, "AP watchdog expired", "309"), scanTime.addSecs(-60));
    // The file is only an hour old but its panic is thirteen hours old, so the panic's own time
    // has to be checked as well as the file's.
    report(QStringLiteral("old-panic.ips"), panicReport(scanTime.addSecs(-13 * 3600)), scanTime.addSecs(-3600));
    // The target qualifies, so a followed link would add a fifth report under the id of link.ips.
    ASSERT_TRUE(QFile::link(folder.root() + QStringLiteral("/UPPER.IPS"), folder.root() + QStringLiteral("/link.ips")));

    const QVariantMap reply = reader()->payload();
    EXPECT_EQ(reply.value(QStringLiteral("diagnosticsAvailable")), QVariant(true));
    // Newest file first.
    EXPECT_EQ(ids(reply), (QStringList{idOf(QStringLiteral("largest.ips")), idOf(QStringLiteral("UPPER.IPS")),
                                       idOf(QStringLiteral("Mixed.Panic")), idOf(QStringLiteral("twelve-hours.ips"))}));
    const QVariantMap first = reply.value(QStringLiteral("cpuFailureReports")).toList().first().toMap();
    EXPECT_EQ(first.value(QStringLiteral("reason")), QVariant(QStringLiteral("watchdog")));
    EXPECT_EQ(first.value(QStringLiteral("timestamp")).typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(first.value(QStringLiteral("timestamp")).toDouble(), double(panic.toSecsSinceEpoch()));
    // Without a thermal source the key is missing altogether; a zero would claim that the machine
    // is cool.
    EXPECT_FALSE(reply.contains(QStringLiteral("thermalPressure")));
}

TEST_F(CPUStatus, OnlyTheNewestThirtyTwoCandidatesAreRead)
{
    // 40 candidates, one a minute; the three newest are not panics, so 29 reports come back
    // although older ones would have qualified.
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("report-%1.ips").arg(i, 2, 10, QLatin1Char('0'));
        // File i is i + 1 minutes old, so report-00 is the newest. The panics share one time, two
        // hours back, which leaves the files' ages to decide the order.
        report(name, panicReport(scanTime.addSecs(-7200), "AP watchdog expired", i < 3 ? "309" : "210"),
               scanTime.addSecs(-60 * (i + 1)));
    }
    const QStringList found = ids(reader()->payload());
    // The limit counts files read, not reports found: 32 candidates less the 3 of type 309 leave
    // 29. The files report-32 to report-39 would qualify but are past the limit, so report-31
    // comes last.
    ASSERT_EQ(found.size(), 29);
    EXPECT_EQ(found.first(), idOf(QStringLiteral("report-03.ips")));
    EXPECT_EQ(found.last(), idOf(QStringLiteral("report-31.ips")));
}

TEST_F(CPUStatus, TheSourcesAreReadAgainOnlyAfterFiveMinutes)
{
    // One reader is kept for the whole test, since the time of the last scan lives in it.
    auto statusReader = reader();
    // This first scan of an empty folder starts the five minutes. late.ips is dated before it, so
    // afterwards only the kept result can hide that file.
    EXPECT_TRUE(ids(statusReader->payload()).isEmpty());
    report(QStringLiteral("late.ips"), panicReport(scanTime.addSecs(-60)), scanTime.addSecs(-30));
    // At 299 seconds the old result still stands and at 300 the folder is read again, so the limit
    // is inclusive.
    clock.advance(299);
    EXPECT_TRUE(ids(statusReader->payload()).isEmpty());
    clock.advance(1);
    EXPECT_EQ(ids(statusReader->payload()), QStringList{idOf(QStringLiteral("late.ips"))});

    // A clock set back an hour waits until it has passed the last scan by five minutes.
    report(QStringLiteral("later.ips"), panicReport(scanTime.addSecs(-60)), scanTime.addSecs(-20));
    // The last scan was at 09:05 and the clock now says 08:05. Going on by 3600 + 299 seconds
    // gives 09:09:59, still too early; one second later, at 09:10:00, the scan is due and finds
    // both files.
    clock.advance(-3600);
    EXPECT_EQ(ids(statusReader->payload()).size(), 1);
    clock.advance(3600 + 299);
    EXPECT_EQ(ids(statusReader->payload()).size(), 1);
    clock.advance(1);
    EXPECT_EQ(ids(statusReader->payload()).size(), 2);
}

TEST_F(CPUStatus, AFolderThatCannotBeListedMakesDiagnosticsUnavailable)
{
    CPUSystemStatusReader::Sources sources;
    // The folder does not exist yet. No other source is set, so its failure alone decides the
    // answer.
    sources.reportFolder = folder.root() + QStringLiteral("/missing");
    CPUSystemStatusReader statusReader(std::move(sources), clock);
    QVariantMap reply = statusReader.payload();
    EXPECT_EQ(reply.value(QStringLiteral("diagnosticsAvailable")), QVariant(false));
    EXPECT_TRUE(ids(reply).isEmpty());
    // A minute later the folder is there, but it is not listed again yet.
    report(QStringLiteral("missing/new.ips"), panicReport(scanTime.addSecs(-60)), scanTime.addSecs(-30));
    // A failed scan is kept for five minutes just like a successful one, so 60 seconds later the
    // reply still describes the missing folder.
    clock.advance(60);
    reply = statusReader.payload();
    EXPECT_EQ(reply.value(QStringLiteral("diagnosticsAvailable")), QVariant(false));
    EXPECT_TRUE(ids(reply).isEmpty());
}

// Levels run from 0 to 4. A value beyond that is dropped like an unreadable one and not lowered to
// 4, so the key is then absent from the reply.
TEST_F(CPUStatus, ThermalLevelsAboveFourAreLeftOut)
{
    EXPECT_EQ(reader(std::make_unique<FixedThermal>(2))->payload().value(QStringLiteral("thermalPressure")),
              QVariant(quint64(2)));
    EXPECT_FALSE(reader(std::make_unique<FixedThermal>(5))->payload().contains(QStringLiteral("thermalPressure")));
    EXPECT_FALSE(reader(std::make_unique<FixedThermal>(std::nullopt))->payload().contains(QStringLiteral("thermalPressure")));
}

TEST(SysfsThermalPressureLevels, ZonesAgainstTheirTripPoints)
{
    struct Trip {
        const char* type;
        // Thousandths of a degree, the unit of the kernel's thermal files: 90000 is 90 degrees
        // Celsius.
        int millidegrees;
    };
    struct Case {
        const char* name;
        int temperature;
        std::vector<Trip> trips;
        quint64 expected;
    };
    // Four trips at once, so that several rules apply to one temperature and the highest resulting
    // level has to win.
    const std::vector<Trip> laptop = {{"active", 60000}, {"passive", 90000}, {"hot", 100000}, {"critical", 105000}};
    // At 95 degrees the laptop is past passive, which gives 2, and 5 below hot, which gives 3, so
    // the answer is 3. At 100 it has reached hot, which gives 4 and beats the 3 for being 5 below
    // critical. With critical alone at 105, 103 is 2 below and gives 4, while 100.5 is 4.5 below
    // and gives 3.
    const Case cases[] = {
        {"cool", 40000, laptop, 0},
        {"first active trip", 60000, laptop, 1},
        {"within 10 of passive", 80000, laptop, 1},
        {"at passive", 90000, laptop, 2},
        {"within 5 of hot", 95000, laptop, 3},
        {"at hot", 100000, laptop, 4},
        {"within 2 of critical", 103000, {{"critical", 105000}}, 4},
        {"within 5 of critical", 100500, {{"critical", 105000}}, 3},
        {"trips at or below zero are ignored", 50000, {{"passive", 0}, {"hot", -1}}, 0},
        {"unknown trip types are ignored", 99000, {{"fan", 50000}}, 0},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A new tree for each case keeps the trip files of the one before from being read along.
        test::FileTree tree;
        tree.write(QStringLiteral("sys/class/thermal/thermal_zone0/temp"), QByteArray::number(entry.temperature) + '\n');
        for (std::size_t i = 0; i < entry.trips.size(); ++i) {
            // Trip numbers start at 0 and have no gaps. Each trip is a pair of files, one for the
            // type and one for the temperature.
            const QString prefix = QStringLiteral("sys/class/thermal/thermal_zone0/trip_point_%1_").arg(i);
            tree.write(prefix + QStringLiteral("type"), QByteArray(entry.trips[i].type) + '\n');
            tree.write(prefix + QStringLiteral("temp"), QByteArray::number(entry.trips[i].millidegrees) + '\n');
        }
        auto thermal = SysfsThermalPressure::open(tree.root());
        // open() gives null when there is no zone to follow, so this has to be checked before the
        // pointer is used.
        ASSERT_TRUE(thermal);
        EXPECT_EQ(thermal->level(), entry.expected);
    }
}

TEST(SysfsThermalPressureLevels, RisingThrottleCountsAndMissingZones)
{
    test::FileTree tree;
    // Without a zone there is no object at all, which is different from an object whose level
    // cannot be read, as at the end of this test.
    EXPECT_FALSE(SysfsThermalPressure::open(tree.root())) << "no zones: nothing to follow";
    tree.write(QStringLiteral("sys/class/thermal/thermal_zone0/temp"), "91000\n");
    tree.write(QStringLiteral("sys/class/thermal/thermal_zone0/trip_point_0_type"), "passive\n");
    tree.write(QStringLiteral("sys/class/thermal/thermal_zone0/trip_point_0_temp"), "90000\n");
    // A cool zone without trips, which must not pull down the level that the hot zone gives.
    tree.write(QStringLiteral("sys/class/thermal/thermal_zone1/temp"), "30000\n");
    tree.write(QStringLiteral("sys/devices/system/cpu/cpu0/thermal_throttle/core_throttle_count"), "5\n");
    // One counter belongs to a core and this one to a package. Only this one rises below, so
    // package counts have to be followed too.
    tree.write(QStringLiteral("sys/devices/system/cpu/cpu1/thermal_throttle/package_throttle_count"), "7\n");
    auto thermal = SysfsThermalPressure::open(tree.root());
    ASSERT_TRUE(thermal);
    EXPECT_EQ(thermal->level(), 2u) << "the first reading has nothing to compare the counts with";
    tree.write(QStringLiteral("sys/devices/system/cpu/cpu1/thermal_throttle/package_throttle_count"), "8\n");
    // The count goes from 7 to 8 between two readings, which lifts the 2 of the passive trip to 3.
    EXPECT_EQ(thermal->level(), 3u) << "at passive while throttling rises";
    // Each reading becomes the base of the next: 8 against 8 is no rise, so the level falls back
    // to what the trip alone gives.
    EXPECT_EQ(thermal->level(), 2u);
    tree.write(QStringLiteral("sys/class/thermal/thermal_zone0/temp"), "garbage\n");
    tree.write(QStringLiteral("sys/class/thermal/thermal_zone1/temp"), "");
    // Both zones still exist but neither gives a number. The result is empty and not 0, which
    // would say that the machine is cool.
    EXPECT_EQ(thermal->level(), std::nullopt);
}

// Each reading follows the temperature; the trips are read until all of them could be, then
// never again: removing their files changes nothing.
TEST(SysfsThermalPressureLevels, TripsAreReadOnceAndTemperaturesEveryTime)
{
    // Starts with one readable trip and one whose temperature is no number, as if the driver were
    // not ready.
    test::FileTree tree;
    const QString zone = QStringLiteral("sys/class/thermal/thermal_zone0/");
    tree.write(zone + QStringLiteral("temp"), "86000\n");
    tree.write(zone + QStringLiteral("trip_point_0_type"), "passive\n");
    tree.write(zone + QStringLiteral("trip_point_0_temp"), "90000\n");
    tree.write(zone + QStringLiteral("trip_point_1_type"), "critical\n");
    tree.write(zone + QStringLiteral("trip_point_1_temp"), "not yet\n");
    auto thermal = SysfsThermalPressure::open(tree.root());
    ASSERT_TRUE(thermal);
    // 86 is 4 degrees below passive. One unreadable trip does not keep the others from being used.
    EXPECT_EQ(thermal->level(), 1u) << "within 10 degrees of passive; the critical trip cannot be read yet";
    tree.write(zone + QStringLiteral("trip_point_1_temp"), "89000\n");
    // With critical now at 89 degrees, 86 is 3 below it and gives 3, which beats the 1 from
    // passive.
    EXPECT_EQ(thermal->level(), 3u) << "the unread trip is tried again";

    // By now each trip has been read once, so taking the files away shows whether the kept values
    // are used.
    for (const char* file : {"trip_point_0_type", "trip_point_0_temp", "trip_point_1_type", "trip_point_1_temp"})
        ASSERT_TRUE(QFile::remove(tree.root() + QLatin1Char('/') + zone + QLatin1String(file)));
    EXPECT_EQ(thermal->level(), 3u);
    tree.write(zone + QStringLiteral("temp"), "87000\n");
    // 87 is 2 degrees below the remembered critical trip of 89, which gives the top level although
    // the trip files are gone.
    EXPECT_EQ(thermal->level(), 4u) << "the temperature is read on every call";
    tree.write(zone + QStringLiteral("temp"), "40000\n");
    EXPECT_EQ(thermal->level(), 0u);
}

// Throttling is the processor's own word that it is too hot, whatever the zones' trips say.
TEST(SysfsThermalPressureLevels, ARisingThrottleCountAloneRaisesACoolZone)
{
    test::FileTree tree;
    tree.write(QStringLiteral("sys/class/thermal/thermal_zone0/temp"), "30000\n");
    tree.write(QStringLiteral("sys/class/thermal/thermal_zone0/trip_point_0_type"), "passive\n");
    tree.write(QStringLiteral("sys/class/thermal/thermal_zone0/trip_point_0_temp"), "90000\n");
    tree.write(QStringLiteral("sys/devices/system/cpu/cpu0/thermal_throttle/core_throttle_count"), "5\n");
    auto thermal = SysfsThermalPressure::open(tree.root());
    ASSERT_TRUE(thermal);
    EXPECT_EQ(thermal->level(), 0u) << "far below every trip, nothing to compare the count with";
    tree.write(QStringLiteral("sys/devices/system/cpu/cpu0/thermal_throttle/core_throttle_count"), "6\n");
    // A rise gives at least 2, even at 30 degrees. In a zone that is already at its passive trip
    // the same rise gives 3, as tested above.
    EXPECT_EQ(thermal->level(), 2u) << "the count rose while the zone stayed cool";
    EXPECT_EQ(thermal->level(), 0u) << "a count that stays put is no longer throttling";
}

class KernelLogReports : public ::testing::Test {
protected:
    // Empty when the journal file could not be written on this machine; the caller then skips the
    // test instead of failing it.
    std::optional<QString> journal(const QByteArray& exportText)
    {
        return test::KernelJournal::append(folder.root(), QStringLiteral("kernel"), exportText);
    }

    // The transport tells the kernel's own messages from text that a program printed, which may
    // have exactly the same wording.
    static QByteArray entry(const QDateTime& time, const char* transport, const char* message)
    {
        return test::KernelJournal::entry(time, message, transport);
    }

    test::FileTree folder;
    test::FakeClock clock{scanTime};
};

TEST_F(KernelLogReports, LockupsAndMachineChecksOfTheLastTwelveHours)
{
    // Only three of these nine entries may count. The first is older than twelve hours, the one by
    // "stdout" is not from the kernel, and the others are ordinary messages or corrected hardware
    // errors.
    const auto file = journal(
        entry(scanTime.addSecs(-13 * 3600), "kernel", "watchdog: BUG: soft lockup - CPU#1 stuck for 22s! [a:1]") +
        entry(scanTime.addSecs(-3000), "kernel", "watchdog: BUG: soft lockup - CPU#3 stuck for 23s! [kworker/3:1:123]") +
        entry(scanTime.addSecs(-2000), "kernel", "usb 1-1: new high-speed USB device number 2 using xhci_hcd") +
        entry(scanTime.addSecs(-1000), "kernel", "NMI watchdog: Watchdog detected hard LOCKUP on cpu 3") +
        entry(scanTime.addSecs(-900), "stdout", "watchdog: BUG: soft lockup - CPU#0 stuck for 99s! [fake:1]") +
        entry(scanTime.addSecs(-700), "kernel", "mce: [Hardware Error]: Machine check events logged") +
        entry(scanTime.addSecs(-600), "kernel",
              "mce: [Hardware Error]: CPU 0: Machine Check: 0 Bank 4: b200000000070f0f") +
        entry(scanTime.addSecs(-500), "kernel",
              "mce: [Hardware Error]: CPU 0: Machine Check Exception: 4 Bank 4: b200000000070f0f") +
        entry(scanTime.addSecs(-100), "kernel", "EXT4-fs (sda1): mounted filesystem"));
    if (!file)
        GTEST_SKIP() << "systemd-journal-remote (package systemd-journal-remote) cannot write a journal file here";

    CPUSystemStatusReader::Sources sources;
    // The log is the only source here, so a missing report folder does not make diagnostics
    // unavailable as long as the sources that are set can be read.
    sources.kernelLog = std::make_unique<JournalKernelLog>(QStringList{*file});
    CPUSystemStatusReader statusReader(std::move(sources), clock);
    const QVariantMap reply = statusReader.payload();
    EXPECT_EQ(reply.value(QStringLiteral("diagnosticsAvailable")), QVariant(true));
    const QVariantList reports = reply.value(QStringLiteral("cpuFailureReports")).toList();
    ASSERT_EQ(reports.size(), 3);
    const QStringList reasons = {QStringLiteral("machineCheck"), QStringLiteral("watchdog"), QStringLiteral("watchdog")};
    // Offsets in seconds from the scan time, newest first, although the journal was written oldest
    // first.
    const qint64 times[] = {-500, -1000, -3000};
    QSet<QString> distinct;
    for (int i = 0; i < 3; ++i) {
        const QVariantMap report = reports[i].toMap();
        EXPECT_EQ(report.value(QStringLiteral("reason")).toString(), reasons[i]);
        EXPECT_DOUBLE_EQ(report.value(QStringLiteral("timestamp")).toDouble(), double(scanTime.addSecs(times[i]).toSecsSinceEpoch()));
        EXPECT_EQ(report.value(QStringLiteral("id")).toString().size(), 36);
        distinct.insert(report.value(QStringLiteral("id")).toString());
    }
    // Two of the three share the reason "watchdog", so an id made from the reason alone would fail
    // here.
    EXPECT_EQ(distinct.size(), 3);
    // The same journal read again gives the same ids.
    clock.advance(300);
    // 300 seconds later the log is really read again. The twelve-hour window has moved on by as
    // much, but the oldest report is less than an hour old and stays in it. Comparing whole lists
    // checks ids, times and order together.
    EXPECT_EQ(statusReader.payload().value(QStringLiteral("cpuFailureReports")).toList(), reports);
}

TEST_F(KernelLogReports, AJournalThatCannotBeReadMakesDiagnosticsUnavailable)
{
    CPUSystemStatusReader::Sources sources;
    // No such file exists. This must not look like a readable journal that merely has nothing to
    // report.
    sources.kernelLog = std::make_unique<JournalKernelLog>(QStringList{folder.root() + QStringLiteral("/none.journal")});
    CPUSystemStatusReader statusReader(std::move(sources), clock);
    const QVariantMap reply = statusReader.payload();
    EXPECT_EQ(reply.value(QStringLiteral("diagnosticsAvailable")), QVariant(false));
    EXPECT_TRUE(reply.value(QStringLiteral("cpuFailureReports")).toList().isEmpty());
}

TEST_F(KernelLogReports, APanicWhoseLogNamesALockupAndAMachineCheckIsALockup)
{
    // The files all get the same modification time, one minute before the scan, so it can neither
    // order the panics nor supply their dates.
    auto write = [&](const QString& name, const QByteArray& text) {
        folder.write(QStringLiteral("pstore/") + name, text);
        QFile file(folder.root() + QStringLiteral("/pstore/") + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(scanTime.addSecs(-60), QFileDevice::FileModificationTime));
    };
    const QByteArray lockup = "<0>[ 120.1] Kernel panic - not syncing: Watchdog detected hard LOCKUP on cpu 2\n";
    const QByteArray machineCheck = "<0>[ 9.0] mce: [Hardware Error]: CPU 1: Machine Check Exception: 5 Bank 0\n";
    // Whichever file the folder lists first: several panics, so that some list a machine
    // check first on any file system.
    const QStringList panics = {QStringLiteral("1780296000"), QStringLiteral("1780294000"),
                                QStringLiteral("1780292000"), QStringLiteral("1780290000")};
    // Each panic gets a folder named by its time in seconds, from 1780296000, which is 2 hours 20
    // minutes before the scan, back to 1780290000, which is 4 hours before. All of them are well
    // inside the twelve hours.
    for (const QString& panic : panics) {
        // The digits after the seconds tell the two records of one panic apart; the seconds in
        // front are the same. The machine check and the lockup therefore have to be merged into
        // one report.
        write(panic + QStringLiteral("/dmesg-efi-") + panic + QStringLiteral("01001"), machineCheck);
        write(panic + QStringLiteral("/dmesg-efi-") + panic + QStringLiteral("02001"), lockup);
    }
    CPUSystemStatusReader::Sources sources;
    sources.pstoreFolder = folder.root() + QStringLiteral("/pstore");
    const QVariantList reports =
        CPUSystemStatusReader(std::move(sources), clock).payload().value(QStringLiteral("cpuFailureReports")).toList();
    // Eight files but four reports. Taking each record for a panic of its own would give twice as
    // many.
    ASSERT_EQ(reports.size(), panics.size());
    for (qsizetype i = 0; i < reports.size(); ++i) {
        const QVariantMap report = reports[i].toMap();
        // The date is that of the panic in the names, not the time one minute ago that the files
        // carry.
        EXPECT_DOUBLE_EQ(report.value(QStringLiteral("timestamp")).toDouble(), panics[i].toDouble()) << i;
        EXPECT_EQ(report.value(QStringLiteral("reason")).toString(), QStringLiteral("watchdog")) << i;
    }
}

// The archives systemd-pstore writes, one per backend, from records made by
// tests/fixtures/pstore/archive.sh: each panic once, dated by the panic, whatever
// systemd-pstore rebuilt beside the records. The script's "times" file holds the moment the
// records were dated from and every file's time, which git does not keep.
class PstoreArchives : public ::testing::Test {
protected:
    // Gives the archive's files their times; the moment the records were dated from.
    static std::optional<qint64> applyTimes(const QString& archive)
    {
        QFile times(archive + QStringLiteral("/times"));
        if (!times.open(QIODevice::ReadOnly))
            return std::nullopt;
        std::optional<qint64> now;
        // Each line is a path relative to the archive, a blank and a time in seconds. The empty
        // piece after the last line feed has no two fields and is skipped.
        for (const QByteArray& line : times.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() != 2)
                continue;
            const auto time = QDateTime::fromSecsSinceEpoch(fields[1].toLongLong(), QTimeZone::utc());
            // This line names no file; it carries the moment from which the expected panic times
            // are counted back.
            if (fields[0] == "now") {
                now = time.toSecsSinceEpoch();
                continue;
            }
            QFile file(archive + u'/' + QString::fromUtf8(fields[0]));
            // Leaves at the first file that is missing or cannot be dated, because wrong times
            // would make the later comparisons meaningless.
            if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(time, QFileDevice::FileModificationTime))
                return std::nullopt;
        }
        // Still empty if the list had no "now" line, which the caller treats like a list that
        // could not be read.
        return now;
    }

    // The reports of one backend's archive, read a minute after the records' moment.
    static QVariantList reports(const QString& archive, const QString& backend, qint64 now)
    {
        // The clock follows the archive's own moment rather than today's date, so records captured
        // long ago still fall within the twelve hours.
        test::FakeClock clock(QDateTime::fromSecsSinceEpoch(now + 60, QTimeZone::utc()));
        CPUSystemStatusReader::Sources sources;
        sources.pstoreFolder = archive + u'/' + backend;
        return CPUSystemStatusReader(std::move(sources), clock)
            .payload()
            .value(QStringLiteral("cpuFailureReports"))
            .toList();
    }

    static void expectOnePerPanic(const QString& archive)
    {
        const auto now = applyTimes(archive);
        ASSERT_TRUE(now) << "times of " << archive.toStdString();
        struct Panic {
            // Seconds from the panic to the archive's moment: 3600 expects a report dated exactly
            // one hour before it.
            qint64 before;
            const char* reason;
        };
        const struct {
            const char* backend;
            // Newest first, as in the reply, because the two lists are compared by position.
            std::vector<Panic> panics;
        } cases[] = {
            // Two records at the top; the "dmesg.txt" rebuilt from both is no third panic.
            {"ramoops", {{3600, "watchdog"}, {7200, "machineCheck"}}},
            // Folders of 13 digits; one panic in two records; a panic of the root file system
            // and one of thirteen hours ago are left out.
            {"erst", {{1800, "watchdog"}, {5400, "machineCheck"}}},
            // One panic in two parts, one under the backend's later name.
            {"efi", {{900, "watchdog"}, {10000, "machineCheck"}}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.backend);
            const QVariantList found = reports(archive, QString::fromLatin1(c.backend), *now);
            EXPECT_EQ(found.size(), qsizetype(c.panics.size()));
            // Stops before the indexing below could run past the shorter list, and still lets the
            // remaining backends be checked.
            if (found.size() != qsizetype(c.panics.size()))
                continue;
            QSet<QString> ids;
            for (std::size_t i = 0; i < c.panics.size(); ++i) {
                const QVariantMap report = found[qsizetype(i)].toMap();
                EXPECT_DOUBLE_EQ(report.value(QStringLiteral("timestamp")).toDouble(), double(*now - c.panics[i].before)) << i;
                EXPECT_EQ(report.value(QStringLiteral("reason")).toString(), QString::fromLatin1(c.panics[i].reason)) << i;
                ids.insert(report.value(QStringLiteral("id")).toString());
            }
            // A repeated id would make the set smaller than the list, so two panics may not share
            // one.
            EXPECT_EQ(ids.size(), qsizetype(c.panics.size()));
        }
    }

    test::FileTree folder;
};

TEST_F(PstoreArchives, CapturedArchivesGiveOneReportPerPanicDatedByThePanic)
{
    // The fixture is copied to a temporary folder because applyTimes changes modification times,
    // which should not happen in the source tree.
    const QString captured = test::fixture(QStringLiteral("pstore/systemd-252"));
    for (QDirIterator it(captured, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The one extra character skipped is the slash after the fixture's path. What is left is
        // the relative path, so each backend keeps its subfolder.
        folder.write(path.mid(captured.size() + 1), file.readAll());
    }
    expectOnePerPanic(folder.root());
}

TEST_F(PstoreArchives, ArchivesSystemdPstoreWritesHereGiveOneReportPerPanicDatedByThePanic)
{
    QProcess archive;
    // The script's only argument is the empty folder it fills with the same layout as the captured
    // archive, "times" file included.
    archive.start(test::fixture(QStringLiteral("pstore/archive.sh")), {folder.root()});
    ASSERT_TRUE(archive.waitForFinished(120000));
    // Exit code 77 is how the script says that it cannot run here. The exit status comes first,
    // since the code means nothing after a crash.
    if (archive.exitStatus() == QProcess::NormalExit && archive.exitCode() == 77)
        GTEST_SKIP() << "needs root, a mount namespace and /lib/systemd/systemd-pstore";
    ASSERT_EQ(archive.exitCode(), 0) << archive.readAllStandardError().constData();
    expectOnePerPanic(folder.root());
}

TEST(PstoreRecordNames, ThePanicTimeInARecordId)
{
    // An erst id holds the seconds in its upper 32 bits: 7720160898031026177 is 1797490031 * 2^32
    // + 1, and the id after it differs only in the low part. An efi id is divided by 100000, so
    // 179752683101002 gives 1797526831, while 99999 would give 0 and so has no time.
    // 18446744073709551616 is 2^64, one more than 64 bits can hold.
    const struct {
        const char* name;
        std::optional<qint64> seconds;
    } cases[] = {
        {"dmesg-erst-7720160898031026177", 1797490031},
        {"dmesg-erst-7720160898031026178", 1797490031},
        {"dmesg-efi-179752683101002", 1797526831},
        {"dmesg-efi_pstore-179753593102001", 1797535931},
        {"dmesg-ramoops-0", std::nullopt},
        {"dmesg.txt", std::nullopt},
        {"dmesg-erst-", std::nullopt},
        {"dmesg-erst-12x4", std::nullopt},
        {"dmesg-efi-99999", std::nullopt},
        {"dmesg-erst-18446744073709551616", std::nullopt},
        {"dmesg-erst-000000000000000000007720160898031026177", std::nullopt},
        {"console-efi-179752683101002", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto time = CPUSystemStatusReader::pstorePanicTime(QString::fromLatin1(c.name));
        // Compared as seconds, so a wrong result is printed as a number that can be checked
        // against the id.
        EXPECT_EQ(time ? std::optional<qint64>(time->toSecsSinceEpoch()) : std::nullopt, c.seconds) << c.name;
    }
}

TEST_F(KernelLogReports, ARootOnlyPstoreArchiveIsPassedOverAndSaidOnce)
{
    // As systemd-pstore leaves it: folders 0700 and files 0600 of root.
    folder.write(QStringLiteral("reports/.keep"), "");
    // Both panics lie within the last two hours and name a lockup, so they would be reported if
    // the files could be read.
    folder.write(QStringLiteral("pstore/1780300000/dmesg.txt"), "Kernel panic - not syncing: hard LOCKUP\n");
    folder.write(QStringLiteral("pstore/1780303000/dmesg.txt"), "Kernel panic - not syncing: hard LOCKUP\n");
    // The empty string stands for the temporary folder itself. It has to be open to other users,
    // or the process without root could not even reach the readable reports folder.
    for (const char* path : {"", "/reports", "/pstore"})
        ASSERT_EQ(::chmod(QFile::encodeName(folder.root() + QLatin1String(path)).constData(), 0755), 0);
    for (const char* path : {"/pstore/1780300000/dmesg.txt", "/pstore/1780303000/dmesg.txt"})
        ASSERT_EQ(::chmod(QFile::encodeName(folder.root() + QLatin1String(path)).constData(), 0600), 0);
    for (const char* path : {"/pstore/1780300000", "/pstore/1780303000"})
        ASSERT_EQ(::chmod(QFile::encodeName(folder.root() + QLatin1String(path)).constData(), 0700), 0);

    // Read by a process without privileges: the test's own when it has none, else one that
    // gives up root for the user nobody.
    const auto readWithoutPrivileges = [&] {
        // The order matters: once the user id is given up, the process may no longer change its
        // groups. The checks at the end give codes from 0 to 7, so 10 can only mean that giving up
        // root failed.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(10);
        // Without root the test owns these folders, and 0700 would let it in, so they are closed
        // to the owner as well. A process that has just given up root also comes here, but it may
        // not change root's folders; the result is ignored because they are closed to it already.
        if (::geteuid() != 0) {
            for (const char* path : {"/pstore/1780300000", "/pstore/1780303000"})
                (void)::chmod(QFile::encodeName(folder.root() + QLatin1String(path)).constData(), 0);
        }
        test::LoggedWarnings warnings("com.vesk.Tarvel-Monitor.Services");
        CPUSystemStatusReader::Sources sources;
        sources.reportFolder = folder.root() + QStringLiteral("/reports");
        sources.pstoreFolder = folder.root() + QStringLiteral("/pstore");
        CPUSystemStatusReader statusReader(std::move(sources), clock);
        const QVariantMap first = statusReader.payload();
        // Five minutes on, the second call really scans again. Without this the single warning
        // would prove nothing, as the kept result would have been returned.
        clock.advance(300);
        const QVariantMap second = statusReader.payload();
        // Each failed check sets its own bit, so the exit code tells the parent what went wrong: 5
        // would mean diagnostics unavailable and a wrong number of warnings.
        int code = 0;
        for (const QVariantMap& reply : {first, second}) {
            if (reply.value(QStringLiteral("diagnosticsAvailable")) != QVariant(true))
                code |= 1;
            if (!reply.value(QStringLiteral("cpuFailureReports")).toList().isEmpty())
                code |= 2;
        }
        // One warning for two folders and two scans: neither the second folder nor the second scan
        // may add a line.
        if (warnings.lines().size() != 1)
            code |= 4;
        ::_exit(code);
    };
    // Runs the lambda in a child process, so root is given up there and not for the tests that
    // follow. The child leaves by _exit, which runs no destructors, so the temporary folder is
    // left to the parent.
    EXPECT_EXIT(readWithoutPrivileges(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tarvel
