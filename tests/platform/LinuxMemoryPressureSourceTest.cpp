/*
 * Checks how LinuxMemoryPressureSource turns kernel memory figures into normal, warning and
 * critical levels. In pressureStall mode it writes triggers to a pressure file and raises the
 * level when they fire; with no such file it polls proc/meminfo in availableMemory mode. The
 * delivery tests attach a Deliveries before resume(), then run the event loop until levels arrive,
 * and cancel() ends delivery for good. The static helpers for thresholds, file choice and triggers
 * are tested on their own.
 */
#include "platform/linux/LinuxMemoryPressureSource.h"

#include "tests/platform/FileTree.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using test::FileTree;
using Level = MemoryPressureLevel;

// Gives levels as words, so that a failed EXPECT_STREQ prints "warning" and not a bare enum value.
const char* name(Level level)
{
    switch (level) {
    case Level::normal: return "normal";
    case Level::warning: return "warning";
    case Level::critical: return "critical";
    }
    return "?";
}

// Everything a source delivers, in order.
struct Deliveries {
    explicit Deliveries(MemoryPressureSource& source)
    {
        // The lambda keeps this, so a Deliveries must stay where it was built for as long as the
        // source can emit.
        QObject::connect(&source, &MemoryPressureSource::levelReceived, [this](Level level) { levels.push_back(level); });
    }
    // Waits for at least count levels, not exactly count, so a surplus delivery ends the wait and
    // is left for the size checks that follow.
    bool waitFor(std::size_t count) { return test::spinUntil([&] { return levels.size() >= count; }); }
    std::vector<Level> levels;
};

// MemFree is kept at 1 kB so that a source reading it in place of MemAvailable would report
// critical at every step.
QByteArray meminfo(quint64 availableKiB)
{
    return "MemTotal: 1000000 kB\nMemFree: 1 kB\nMemAvailable: " + QByteArray::number(availableKiB) + " kB\n";
}

TEST(LinuxMemoryPressureSource, FallbackPollsAvailableMemoryAndDeliversOnlyChanges)
{
    test::application();
    FileTree tree;  // no pressure files: the kernel has no PSI
    tree.write("proc/meminfo", meminfo(500000));
    // The second timing is the poll interval; at 20 ms, the 100 ms waits below cover about five
    // polls. The first is how long a level is held after a trigger.
    LinuxMemoryPressureSource source(tree.root(), {1000ms, 20ms});
    Deliveries got(source);
    source.resume();
    EXPECT_EQ(source.mode(), LinuxMemoryPressureSource::Mode::availableMemory);
    ASSERT_TRUE(got.waitFor(1));
    // The starting level is delivered even though it is normal (500000 of 1000000 kB is half).
    EXPECT_EQ(got.levels, std::vector<Level>{Level::normal});

    // With 1000000 kB in total the limits lie at 200000 and 100000. 150000 brings a warning,
    // 180000 is still one and delivers nothing, 90000 is critical, 99999 stays just below the
    // limit, and 200000 is normal again. With the starting level that makes four deliveries.
    struct Step {
        quint64 availableKiB;
        Level expected;
    } steps[] = {
        {150000, Level::warning}, {180000, Level::warning}, {90000, Level::critical},
        {99999, Level::critical}, {200000, Level::normal},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "available " << step.availableKiB << " kB of 1000000");
        tree.write("proc/meminfo", meminfo(step.availableKiB));
        const bool changes = got.levels.back() != step.expected;
        const std::size_t before = got.levels.size();
        // A change can be awaited, but that nothing was delivered can only be seen by letting time
        // pass.
        if (changes) {
            ASSERT_TRUE(got.waitFor(before + 1));
        } else {
            test::spin(100ms);  // several polls
        }
        ASSERT_EQ(got.levels.size(), before + (changes ? 1 : 0));
        EXPECT_STREQ(name(got.levels.back()), name(step.expected));
    }

    source.cancel();
    // 0.1 % available would be critical, so any poll still running would add a fifth level.
    tree.write("proc/meminfo", meminfo(1000));
    test::spin(100ms);
    EXPECT_EQ(got.levels.size(), 4u) << "nothing after cancel()";
    source.resume();
    test::spin(50ms);
    EXPECT_EQ(got.levels.size(), 4u) << "a cancelled source stays stopped";
}

TEST(LinuxMemoryPressureSource, FallbackLevelTable)
{
    // A level begins strictly below its limit: 20 of 100 is normal and 19 a warning, 10 is a
    // warning and 9 critical. A total of 0 gives normal. The last two rows sit at the top of the
    // 64-bit range, where multiplying the available figure by 100 would wrap; a share of 1/11,
    // about 9.1 %, must still come out as critical.
    struct Case {
        quint64 available;
        quint64 total;
        Level expected;
    } cases[] = {
        {20, 100, Level::normal},  {19, 100, Level::warning},  {10, 100, Level::warning},
        {9, 100, Level::critical}, {0, 100, Level::critical},  {0, 0, Level::normal},
        {~0ull, ~0ull, Level::normal}, {~0ull / 11, ~0ull, Level::critical},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(name(LinuxMemoryPressureSource::levelForAvailableMemory(c.available, c.total)), name(c.expected))
            << c.available << " of " << c.total;
    }
}

TEST(LinuxMemoryPressureSource, PressureFileTable)
{
    const QString system = QStringLiteral("proc/pressure/memory");
    const QString own = QStringLiteral("sys/fs/cgroup/user.slice/app.scope/memory.pressure");
    // The system-wide file comes before the one of the process's own cgroup, whose path is taken
    // from the "0::" line. Order matters, since the source tries the files in turn. Files that
    // don't exist are left out, and an empty list is what leads to polling.
    struct Case {
        const char* cgroup;  // proc/self/cgroup, or null
        bool ownFile;        // sys/fs/cgroup/user.slice/app.scope/memory.pressure exists
        bool systemFile;     // proc/pressure/memory exists
        QStringList expected;
    } cases[] = {
        {"0::/user.slice/app.scope\n", true, true, {system, own}},
        {"12:memory:/x\n0::/user.slice/app.scope\n", true, false, {own}},
        {"0::/user.slice/app.scope\n", false, true, {system}},
        {"0::/../../user.slice/app.scope\n", true, true, {system}},  // never leaves the cgroup tree
        {"4:memory:/user.slice/app.scope\n", true, true, {system}},  // cgroup v1 only
        {nullptr, true, true, {system}},
        {"0::/user.slice/app.scope\n", false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cgroup " << (c.cgroup ? c.cgroup : "(none)") << " own file "
                                        << c.ownFile << " system file " << c.systemFile);
        FileTree tree;
        if (c.cgroup)
            tree.write("proc/self/cgroup", c.cgroup);
        if (c.ownFile)
            tree.write(own, "");
        if (c.systemFile)
            tree.write(system, "");
        QStringList expected;
        for (const QString& file : c.expected)
            expected.append(tree.root() + QLatin1Char('/') + file);
        EXPECT_EQ(LinuxMemoryPressureSource::pressureFiles(tree.root()), expected);
    }
}

TEST(LinuxMemoryPressureSource, TriesTheNextPressureFileWhenOneRefusesTriggers)
{
    test::application();
    FileTree tree;
    // Writing a child makes proc/pressure/memory a folder. Opening that for writing fails even for
    // root, whom file permissions would not stop.
    tree.write("proc/pressure/memory/not-a-file", "");  // exists, but cannot be opened for writing
    tree.write("proc/self/cgroup", "0::/app.scope\n");
    tree.write("sys/fs/cgroup/app.scope/memory.pressure", "");
    LinuxMemoryPressureSource source(tree.root());
    source.resume();
    EXPECT_EQ(source.mode(), LinuxMemoryPressureSource::Mode::pressureStall);
    QFile written(tree.root() + QStringLiteral("/sys/fs/cgroup/app.scope/memory.pressure"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The length 16 is the 15 visible characters and the closing NUL, which a plain string literal
    // would lose in the comparison.
    EXPECT_TRUE(written.readAll().endsWith(QByteArray(" 100000 2000000", 16)));
    source.cancel();
}

TEST(LinuxMemoryPressureSource, WritesTriggersWithTheirNul)
{
    for (Level level : {Level::warning, Level::critical}) {
        int ends[2];
        // A pipe takes the place of the pressure file, so that the exact bytes written can be read
        // back.
        ASSERT_EQ(::pipe(ends), 0);
        ASSERT_TRUE(LinuxMemoryPressureSource::writeTrigger(ends[1], level));
        char text[64] = {};
        const ssize_t length = ::read(ends[0], text, sizeof text);
        ::close(ends[0]);
        ::close(ends[1]);
        // "some" counts time in which at least one task stalls on memory, "full" time in which all
        // non-idle tasks do. The figures are microseconds: 100 ms of stall within a 2 s window. 19
        // characters and the NUL make 20.
        const QByteArray expected = level == Level::critical ? QByteArray("full 100000 2000000", 20)
                                                             : QByteArray("some 100000 2000000", 20);
        EXPECT_EQ(QByteArray(text, int(length)), expected) << name(level);
    }
    EXPECT_FALSE(LinuxMemoryPressureSource::writeTrigger(-1, Level::warning));
}

TEST(LinuxMemoryPressureSource, TellsABrokenTriggerDescriptor)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_FALSE(LinuxMemoryPressureSource::triggerBroken(ends[0])) << "a quiet descriptor";
    ::close(ends[0]);
    // With the read end closed, poll() flags an error on the write end.
    EXPECT_TRUE(LinuxMemoryPressureSource::triggerBroken(ends[1])) << "poll reports an error";
    ::close(ends[1]);
    // This holds only while nothing opens a descriptor in between, as that could take over the
    // freed number.
    EXPECT_TRUE(LinuxMemoryPressureSource::triggerBroken(ends[1])) << "a closed descriptor";
}

TEST(LinuxMemoryPressureSource, TriggerEventsRaiseTheLevelUntilQuiet)
{
    test::application();
    FileTree tree;
    tree.write("proc/pressure/memory", "");  // a plain file takes the triggers but never fires
    // Levels are held for 150 ms here. The test calls triggerFired() itself, in place of the
    // kernel.
    LinuxMemoryPressureSource source(tree.root(), {150ms, 1000ms});
    Deliveries got(source);
    source.resume();
    ASSERT_EQ(source.mode(), LinuxMemoryPressureSource::Mode::pressureStall);
    ASSERT_TRUE(got.waitFor(1));
    EXPECT_EQ(got.levels, std::vector<Level>{Level::normal});
    // Both triggers went to the same file from offset 0, the critical one last.
    QFile written(tree.root() + QStringLiteral("/proc/pressure/memory"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("full 100000 2000000", 20));

    // Critical is heard at about 0 ms and ends near 150 ms. Warning is heard again at 60 ms and
    // ends near 210 ms, so the level steps down through warning to normal.
    source.triggerFired(Level::warning);
    source.triggerFired(Level::critical);
    test::spin(60ms);
    source.triggerFired(Level::warning);  // outranked by critical: no delivery
    EXPECT_EQ(got.levels, (std::vector<Level>{Level::normal, Level::warning, Level::critical}));
    // The critical trigger falls quiet first; the warning one was heard later, so it lasts longer.
    ASSERT_TRUE(got.waitFor(5));
    EXPECT_EQ(got.levels, (std::vector<Level>{Level::normal, Level::warning, Level::critical, Level::warning,
                                              Level::normal}));
    // Longer than one hold, so that a timer left running would show up as a sixth delivery.
    test::spin(200ms);
    EXPECT_EQ(got.levels.size(), 5u);

    source.cancel();
    // The call reaches the source directly, so the source itself has to ignore events once
    // cancelled.
    source.triggerFired(Level::critical);
    EXPECT_EQ(got.levels.size(), 5u) << "nothing after cancel()";
}

TEST(LinuxMemoryPressureSource, WithDefaultTimingsALevelHoldsFifteenSecondsAfterTheLastTrigger)
{
    test::application();
    FileTree tree;
    tree.write("proc/pressure/memory", "");
    LinuxMemoryPressureSource source(tree.root());  // the shipped timings
    Deliveries got(source);
    source.resume();
    ASSERT_EQ(source.mode(), LinuxMemoryPressureSource::Mode::pressureStall);
    ASSERT_TRUE(got.waitFor(1));

    source.triggerFired(Level::warning);
    // The lower bound leaves 200 ms for a slow machine; checking the time left spares the test a
    // real wait of fifteen seconds.
    EXPECT_GT(source.heldFor(Level::warning), 14800ms);
    EXPECT_LE(source.heldFor(Level::warning), 15000ms);
    EXPECT_EQ(source.heldFor(Level::critical), 0ms);
    test::spin(400ms);
    // After 400 ms about 14600 ms remain, so a hold that doesn't run down fails here.
    EXPECT_LT(source.heldFor(Level::warning), 14700ms);

    // Another event starts the fifteen seconds again, without a second delivery.
    source.triggerFired(Level::warning);
    EXPECT_GT(source.heldFor(Level::warning), 14800ms);
    EXPECT_EQ(got.levels, (std::vector<Level>{Level::normal, Level::warning}));
    source.cancel();
    EXPECT_EQ(source.heldFor(Level::warning), 0ms);
}

TEST(LinuxMemoryPressureSource, CancelBeforeTheFirstDeliveryDeliversNothing)
{
    test::application();
    FileTree tree;
    tree.write("proc/meminfo", meminfo(1000));
    LinuxMemoryPressureSource source(tree.root(), {1000ms, 10ms});
    Deliveries got(source);
    source.resume();
    // No event loop runs between the two calls. The first level must therefore wait for the loop
    // and not be sent from within resume(), or it would already be recorded.
    source.cancel();
    test::spin(50ms);
    EXPECT_TRUE(got.levels.empty());
}

TEST(LinuxMemoryPressureSource, PlacesTriggersOnThisKernel)
{
    test::application();
    const QStringList files = LinuxMemoryPressureSource::pressureFiles(QStringLiteral("/"));
    if (files.isEmpty())
        GTEST_SKIP() << "this kernel has no pressure-stall information (no /proc/pressure/memory, no memory.pressure)";
    // A kernel can show the file and still refuse triggers from this user, so a real write is
    // tried first and the test is skipped if none succeeds. Closing the descriptor removes the
    // trial trigger.
    const bool accepted = std::any_of(files.begin(), files.end(), [](const QString& file) {
        const int probe = ::open(QFile::encodeName(file).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        const bool written = probe >= 0 && LinuxMemoryPressureSource::writeTrigger(probe, Level::warning);
        if (probe >= 0)
            ::close(probe);
        return written;
    });
    if (!accepted)
        GTEST_SKIP() << files.join(QStringLiteral(", ")).toStdString() << ": no trigger accepted from this user";

    LinuxMemoryPressureSource source;
    Deliveries got(source);
    source.resume();
    EXPECT_EQ(source.mode(), LinuxMemoryPressureSource::Mode::pressureStall);
    ASSERT_TRUE(got.waitFor(1));
    // Only the first level is certain, as a machine short of memory may raise it soon afterwards.
    EXPECT_EQ(got.levels.front(), Level::normal);
    source.cancel();
}

TEST(LinuxMemoryPressureSource, FactoryMakesAFreshSourceEachTime)
{
    // A cancelled source can't be resumed, so whoever wants to listen again needs a new object
    // from the factory.
    const auto factory = linuxMemoryPressureSources(QStringLiteral("/"));
    auto first = factory();
    auto second = factory();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
}

}  // namespace
}  // namespace tarvel
