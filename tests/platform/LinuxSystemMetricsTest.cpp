/*
 * Exercises the readings of processor ticks, interface counters, memory, swap and file system
 * capacity. Most tests point a LinuxSystemMetrics at a root folder, either a fixture or a FileTree
 * written on the spot, and compare the parsed numbers. Capacity is also computed from hand-filled
 * statvfs values and compared with df on a mounted image. Readings come back as optionals, so that
 * a source that cannot be parsed gives no value instead of a wrong number. The last test reads the
 * running machine, where only presence and simple bounds can be checked.
 */
#include "platform/linux/LinuxSystemMetrics.h"

#include "tests/platform/FileTree.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tarvel {
namespace {

using test::fixture;
using test::FileTree;

TEST(LinuxSystemMetrics, ReadsPerProcessorTicksWithWideCounters)
{
    LinuxSystemMetrics metrics(fixture("proc-basic"));
    const auto ticks = metrics.processorTicks();
    ASSERT_TRUE(ticks.has_value());
    // The aggregate "cpu" line is not a processor; the kernel-2.4 style four-counter line is.
    ASSERT_EQ(ticks->size(), 3u);

    // system = system + irq + softirq + steal, idle = idle + iowait; guest time is not added again.
    EXPECT_EQ((*ticks)[0].user, 2147483648ull);
    EXPECT_EQ((*ticks)[0].nice, 100ull);
    EXPECT_EQ((*ticks)[0].system, 2147483647ull + 10 + 20 + 30);
    // 4294967296 is 2^32, one more than an unsigned 32-bit counter holds, and the user count above
    // is one past the signed maximum, so a narrower type anywhere on the way would give a wrong
    // value.
    EXPECT_EQ((*ticks)[0].idle, 4294967296ull + 50);

    EXPECT_EQ((*ticks)[1].user, 5000000000ull);
    EXPECT_EQ((*ticks)[1].nice, 0ull);
    // The addends differ on purpose: 1 + 4 + 5 + 6 = 16 here and 2 + 3 = 5 for idle, so a column
    // dropped, doubled or put into the other sum changes a result.
    EXPECT_EQ((*ticks)[1].system, 1ull + 4 + 5 + 6);
    EXPECT_EQ((*ticks)[1].idle, 2ull + 3);

    EXPECT_EQ((*ticks)[2].user, 100ull);
    EXPECT_EQ((*ticks)[2].nice, 7ull);
    // This line has only four counters; the absent ones add nothing, so system and idle are the
    // plain columns.
    EXPECT_EQ((*ticks)[2].system, 3ull);
    EXPECT_EQ((*ticks)[2].idle, 55ull);
}

TEST(LinuxSystemMetrics, ReadsInterfaceCountersAndTellsLoopbackByFlag)
{
    LinuxSystemMetrics metrics(fixture("proc-basic"));
    for (int pass = 0; pass < 2; ++pass) {  // the second pass answers loopback from its cache
        const auto interfaces = metrics.interfaceCounters();
        ASSERT_TRUE(interfaces.has_value());
        ASSERT_EQ(interfaces->size(), 3u);
        struct Expected {
            const char* name;
            bool loopback;
            quint64 received;
            quint64 sent;
        } expected[] = {
            {"lo", true, 81234567, 81234567},
            {"eth0", false, 6000000000ull, 4294967296ull},
            {"wg0", false, 123456789, 98765432},
        };
        // Compared by position, so the order of the result counts too; the size assertion above
        // keeps the index in range.
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            const auto& got = (*interfaces)[i];
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(got.name, QString::fromLatin1(expected[i].name));
            EXPECT_EQ(got.isLoopback, expected[i].loopback);
            EXPECT_EQ(got.receivedBytes, expected[i].received);
            EXPECT_EQ(got.sentBytes, expected[i].sent);
        }
    }
}

TEST(LinuxSystemMetrics, LoopbackFallsBackToTheNameWithoutFlags)
{
    FileTree tree;
    tree.write("proc/net/dev",
               "Inter-| Receive | Transmit\n face |bytes packets|bytes packets\n"
               "    lo: 10 1 0 0 0 0 0 0 20 1 0 0 0 0 0 0\n"
               " dummy0: 30 1 0 0 0 0 0 0 40 1 0 0 0 0 0 0\n"
               "  lo2: 50 1 0 0 0 0 0 0 60 1 0 0 0 0 0 0\n");
    // 0x49 is 0x40 + 0x8 + 0x1, and 0x8 is IFF_LOOPBACK. The other two devices get no flags file,
    // so only their names decide: lo is loopback, dummy0 is not.
    tree.write("sys/class/net/lo2/flags", "0x49\n");  // a second loopback device, found by its flag
    LinuxSystemMetrics metrics(tree.root());
    const auto interfaces = metrics.interfaceCounters();
    ASSERT_TRUE(interfaces.has_value());
    ASSERT_EQ(interfaces->size(), 3u);
    EXPECT_TRUE((*interfaces)[0].isLoopback);
    EXPECT_FALSE((*interfaces)[1].isLoopback);
    EXPECT_TRUE((*interfaces)[2].isLoopback);
    // Eight receive columns come before the transmit ones, so the sent bytes are the ninth number
    // on the line: 60, not the packet count next to 50.
    EXPECT_EQ((*interfaces)[2].sentBytes, 60u);
}

TEST(LinuxSystemMetrics, ReadsMemoryAndSwapInBytes)
{
    LinuxSystemMetrics metrics(fixture("proc-basic"));
    const auto memory = metrics.memoryStatistics();
    ASSERT_TRUE(memory.has_value());
    EXPECT_EQ(memory->totalBytes, 16318480ull * 1024);
    EXPECT_EQ(memory->availableBytes, 9876543ull * 1024);

    const auto swap = metrics.swapUsage();
    ASSERT_TRUE(swap.has_value());
    EXPECT_EQ(swap->totalBytes, 8388604ull * 1024);
    // Used swap is not in the file but derived as total minus free: 8388604 - 6291452 = 2097152
    // kB, which is 2 GiB.
    EXPECT_EQ(swap->usedBytes, (8388604ull - 6291452ull) * 1024);
}

TEST(LinuxSystemMetrics, UnreadableOrGarbledSourcesGiveNoValue)
{
    // Each source is broken in its own way, so each reading has to fail by its own check.
    LinuxSystemMetrics garbled(fixture("proc-garbled"));
    EXPECT_FALSE(garbled.processorTicks().has_value()) << "a letter inside a counter";
    EXPECT_FALSE(garbled.interfaceCounters().has_value()) << "a line cut short";
    EXPECT_FALSE(garbled.memoryStatistics().has_value()) << "no MemAvailable";
    EXPECT_FALSE(garbled.swapUsage().has_value()) << "SwapTotal not a number";

    LinuxSystemMetrics missing(fixture("proc-garbled/no-such-folder"));
    EXPECT_FALSE(missing.processorTicks().has_value());
    EXPECT_FALSE(missing.interfaceCounters().has_value());
    EXPECT_FALSE(missing.memoryStatistics().has_value());
    EXPECT_FALSE(missing.swapUsage().has_value());
    // Capacity depends on the root folder as well: "/" exists on the machine, yet under a root
    // that does not exist it gives no value.
    EXPECT_FALSE(missing.fileSystemCapacity(QStringLiteral("/")).has_value());
}

TEST(LinuxSystemMetrics, ProcessorLineTable)
{
    // firstUser is compared only in readable rows; the 0 in the others is filler. The two long
    // numbers are 2^64 - 1 and 2^64, the last value that fits and the first that does not.
    struct Case {
        const char* stat;
        bool readable;
        quint64 firstUser;
    } cases[] = {
        {"cpu0 1 2 3 4\n", true, 1},
        {"cpu0 18446744073709551615 0 0 0\n", true, 18446744073709551615ull},
        {"cpu0 18446744073709551616 0 0 0\n", false, 0},  // beyond 64 bits
        {"cpu0 1 2 3\n", false, 0},                       // too few counters
        {"cpu0 -1 2 3 4\n", false, 0},
        {"cpu0 1 2 3 4 5 6 7 8 9 10 11 12\n", true, 1},   // counters a newer kernel adds
        {"cpu  1 2 3 4\nintr 5\n", false, 0},              // only the aggregate line
        {"", false, 0},
        {"cpu0 7 0 0 0", true, 7},                         // no final newline
        {"cpu0 7 0 0 0\r\ncpu1 8 0 0 0\r\n", true, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stat: \"" << c.stat << "\"");
        FileTree tree;
        tree.write("proc/stat", c.stat);
        LinuxSystemMetrics metrics(tree.root());
        const auto ticks = metrics.processorTicks();
        // Text without a processor line must give no value, not an empty list; front() below
        // relies on that.
        ASSERT_EQ(ticks.has_value(), c.readable);
        if (ticks) {
            EXPECT_EQ(ticks->front().user, c.firstUser);
        }
    }
}

TEST(LinuxSystemMetrics, ReadsAStatLargerThanItsFirstBuffer)
{
    // A many-core machine's proc/stat runs to several pages.
    QByteArray stat = "cpu  1 1 1 1\n";
    // Each processor's user count is its own index, so 511 at the end shows that the last line
    // arrived whole. The text comes to about 14 KB.
    for (int cpu = 0; cpu < 512; ++cpu)
        stat += "cpu" + QByteArray::number(cpu) + " " + QByteArray::number(cpu) + " 0 0 0 0 0 0 0 0 0\n";
    FileTree tree;
    tree.write("proc/stat", stat);
    LinuxSystemMetrics metrics(tree.root());
    // Reads twice through one object, so that state kept from the first pass is covered too.
    for (int pass = 0; pass < 2; ++pass) {
        const auto ticks = metrics.processorTicks();
        ASSERT_TRUE(ticks.has_value());
        ASSERT_EQ(ticks->size(), 512u);
        EXPECT_EQ(ticks->back().user, 511u);
    }
}

TEST(LinuxSystemMetrics, MeminfoTable)
{
    // Memory and swap stand side by side because they fail separately: a missing MemAvailable
    // takes away the memory reading but leaves swap readable. The overflow row is 2^54 kB, which
    // times 1024 is 2^64 bytes, one too many for 64 bits.
    struct Case {
        const char* meminfo;
        std::optional<quint64> available;
        std::optional<quint64> swapUsed;
    } cases[] = {
        {"MemTotal: 100 kB\nMemAvailable: 40 kB\nSwapTotal: 10 kB\nSwapFree: 10 kB\n", 40 * 1024, 0},
        // More available or free than the total is held to the total.
        {"MemTotal: 100 kB\nMemAvailable: 400 kB\nSwapTotal: 10 kB\nSwapFree: 30 kB\n", 100 * 1024, 0},
        {"MemTotal: 100 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n", std::nullopt, 0},
        {"MemTotal: 100 MB\nMemAvailable: 40 kB\n", std::nullopt, std::nullopt},
        {"MemTotal: 18014398509481984 kB\nMemAvailable: 1 kB\n", std::nullopt, std::nullopt},  // bytes overflow
        {"MemTotalX: 100 kB\nMemAvailable: 40 kB\n", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "meminfo: \"" << c.meminfo << "\"");
        FileTree tree;
        tree.write("proc/meminfo", c.meminfo);
        LinuxSystemMetrics metrics(tree.root());
        const auto memory = metrics.memoryStatistics();
        ASSERT_EQ(memory.has_value(), c.available.has_value());
        if (memory) {
            EXPECT_EQ(memory->availableBytes, *c.available);
        }
        const auto swap = metrics.swapUsage();
        ASSERT_EQ(swap.has_value(), c.swapUsed.has_value());
        if (swap) {
            // With 30 kB free of 10, free is first held to 10 and used is 0; subtracting the raw
            // numbers would wrap around to a huge unsigned value.
            EXPECT_EQ(swap->usedBytes, *c.swapUsed);
        }
    }
}

// Counted as df counts: the blocks kept for root are neither used nor free, so the used
// fraction is df's Use%.
TEST(LinuxSystemMetrics, FileSystemCapacityCountsLikeDf)
{
    struct Case {
        const char* name;
        unsigned long frsize;
        fsblkcnt_t blocks, bfree, bavail;
        std::optional<quint64> total, free;
    };
    // Expected total is (blocks - bfree + bavail) * frsize and free is bavail * frsize. Five
    // percent row: 1000 - 400 + 350 = 950 blocks, the missing 50 being the reserve. Where bfree
    // exceeds blocks, used is held to 0 and the total is bavail, 5 blocks. The last row is 2^45
    // blocks of 2^20 bytes, 2^65 in all.
    const Case cases[] = {
        // df / on a machine with a large reserve: 22,361,600 KiB used, 77,975,588 available, 23 %.
        {"large reserve", 1024, 264'212'084, 241'850'484, 77'975'588, 100'337'188ull * 1024, 77'975'588ull * 1024},
        {"five percent reserved", 4096, 1000, 400, 350, 950ull * 4096, 350ull * 4096},
        {"full for users, root's reserve left", 4096, 1000, 50, 0, 950ull * 4096, 0},
        {"nothing reserved", 512, 100, 100, 100, 51'200, 51'200},
        {"more free than there are blocks", 4096, 10, 20, 5, 5ull * 4096, 5ull * 4096},
        {"bytes beyond 64 bits", 1ul << 20, fsblkcnt_t(1) << 45, 0, 0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The struct keyword is needed because statvfs is also a function. f_bsize stays 0, so
        // sizing blocks by it instead of f_frsize would give 0 bytes.
        struct statvfs attributes {};
        attributes.f_frsize = c.frsize;
        attributes.f_blocks = c.blocks;
        attributes.f_bfree = c.bfree;
        attributes.f_bavail = c.bavail;
        const auto capacity = LinuxSystemMetrics::capacityOf(attributes);
        ASSERT_EQ(capacity.has_value(), c.total.has_value());
        if (capacity) {
            EXPECT_EQ(capacity->totalBytes, *c.total);
            EXPECT_EQ(capacity->freeBytes, *c.free);
        }
    }

    LinuxSystemMetrics fixtureRoot(fixture("proc-basic"));
    EXPECT_TRUE(fixtureRoot.fileSystemCapacity(QStringLiteral("/etc")).has_value());
    EXPECT_FALSE(fixtureRoot.fileSystemCapacity(QStringLiteral("/no/such/place")).has_value());
}

// An ext4 image with 5 % kept for root, mounted in a mount namespace of the test's own,
// read by the program and by df at two fillings.
TEST(LinuxSystemMetrics, FileSystemCapacityAgreesWithDfOnExt4)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a file system image";
    // Gives nullopt on a timeout, a crash or a non-zero exit code. A program that succeeds
    // silently gives an empty array, which still counts as success in the checks below.
    const auto run = [](const QString& program, const QStringList& arguments) -> std::optional<QByteArray> {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return std::nullopt;
        return process.readAllStandardOutput();
    };
    FileTree tree;
    const QString image = tree.root() + QStringLiteral("/ext4.img");
    const QString mountPoint = tree.root() + QStringLiteral("/mnt");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    if (!run(QStringLiteral("mkfs.ext4"), {"-q", "-F", "-m", "5", image, "32M"}))
        GTEST_SKIP() << "mkfs.ext4 cannot make an image here";
    // Only this thread, and the programs it starts, see the mount; it goes with the process.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace here";
    // Has to follow the recursive private remount, since a mount under a shared root would spread
    // to the namespace this one was copied from.
    if (!run(QStringLiteral("mount"), {"-o", "loop", image, mountPoint}))
        GTEST_SKIP() << "no loop device here";

    // A failed ASSERT in here leaves only the lambda; the test itself goes on.
    const auto agrees = [&] {
        const auto df = run(QStringLiteral("df"), {"-B1", "--output=used,avail", mountPoint});
        ASSERT_TRUE(df);
        const QList<QByteArray> figures = df->split('\n').value(1).simplified().split(' ');
        ASSERT_EQ(figures.size(), 2) << df->constData();
        const auto capacity = LinuxSystemMetrics().fileSystemCapacity(mountPoint);
        ASSERT_TRUE(capacity);
        // capacityOf leaves the reserve out of the total, so total minus free is exactly the used
        // column of df.
        EXPECT_EQ(capacity->totalBytes - capacity->freeBytes, figures[0].toULongLong());
        EXPECT_EQ(capacity->freeBytes, figures[1].toULongLong());
    };
    agrees();
    // fallocate takes real blocks, unlike a sparse file, so both used and available move before
    // the second comparison.
    ASSERT_TRUE(run(QStringLiteral("fallocate"), {"-l", "20M", mountPoint + QStringLiteral("/data")}));
    agrees();
    EXPECT_TRUE(run(QStringLiteral("umount"), {mountPoint}));
}

TEST(LinuxSystemMetrics, ReadsThisMachine)
{
    LinuxSystemMetrics metrics;
    const auto ticks = metrics.processorTicks();
    ASSERT_TRUE(ticks.has_value());
    EXPECT_FALSE(ticks->empty());
    const auto interfaces = metrics.interfaceCounters();
    ASSERT_TRUE(interfaces.has_value());
    const auto memory = metrics.memoryStatistics();
    ASSERT_TRUE(memory.has_value());
    EXPECT_GT(memory->totalBytes, 0u);
    // Holds on odd machines too, as available is held to the total.
    EXPECT_LE(memory->availableBytes, memory->totalBytes);
    // A machine without swap passes as well, because a SwapTotal of 0 is a valid reading.
    EXPECT_TRUE(metrics.swapUsage().has_value());
}

}  // namespace
}  // namespace tarvel
