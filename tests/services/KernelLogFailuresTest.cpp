// One report per CPU failure in the kernel's log, however often the kernel repeats its
// message: which messages are one failure, its date and id across scans, and the one event
// the program raises for it.
#include "platform/linux/JournalKernelLog.h"
#include "services/ai-process-sampler/CPUSystemStatusReader.h"
#include "services/ai-process-sampler/KernelLogFailures.h"
#include "tests/platform/FileTree.h"
#include "tests/services/KernelJournal.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LocalMonitorFixture.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <map>

namespace tarvel {
namespace {

using test::KernelJournal;

// The moment of the first scan, fixed and in UTC. Message times are given as seconds before it and
// the fake clock starts at it, so results do not depend on when or in which time zone the tests
// run.
const QDateTime scanTime(QDate(2026, 6, 1), QTime(9, 0), QTimeZone::utc());

QByteArray softLockup(int cpu, int stuckSeconds)
{
    return QStringLiteral("watchdog: BUG: soft lockup - CPU#%1 stuck for %2s! [python3:4242]")
        .arg(cpu)
        .arg(stuckSeconds)
        .toUtf8();
}

// The kernel's message every 26 seconds, `count` times, from `first` on, for a CPU stuck
// `stuckFor` seconds at the first.
QByteArray stuck(int cpu, const QDateTime& first, int count, int stuckFor = 22)
{
    QByteArray entries;
    // Message i comes 26 * i seconds after the first and its stuck time has grown by as much: 22s,
    // 48s, 74s with the default. A later call carries on the same lockup when its `first` and
    // `stuckFor` both continue this sequence.
    for (int i = 0; i < count; ++i)
        entries += KernelJournal::entry(first.addSecs(26 * i), softLockup(cpu, stuckFor + 26 * i));
    return entries;
}

// A machine check on one CPU 5 hours before now, a hard lockup of another 4 hours before, and
// one CPU stuck from `lockup` on for 17 minutes: 40 soft-lockup messages.
QByteArray twelveHoursOfThreeFailures(const QDateTime& now, const QDateTime& lockup)
{
    // Entries go in oldest first, so `lockup` has to be later than 4 hours before now; the callers
    // pass 2 hours and 1040 seconds. The 40 messages span 39 * 26 = 1014 seconds, which is the 17
    // minutes.
    return KernelJournal::entry(now.addSecs(-5 * 3600),
                                "mce: [Hardware Error]: CPU 0: Machine Check Exception: 5 Bank 4: b200000000070f0f") +
           KernelJournal::entry(now.addSecs(-4 * 3600), "NMI watchdog: Watchdog detected hard LOCKUP on cpu 5") +
           stuck(3, lockup, 40);
}

QVariantList reports(const QVariantMap& reply)
{
    return reply.value(QStringLiteral("cpuFailureReports")).toList();
}

std::unique_ptr<CPUSystemStatusReader> journalReader(const QString& file, const Clock& clock)
{
    CPUSystemStatusReader::Sources sources;
    sources.kernelLog = std::make_unique<JournalKernelLog>(QStringList{file});
    return std::make_unique<CPUSystemStatusReader>(std::move(sources), clock);
}

// The id each message of a journal gives a report that begins with it.
std::map<qint64, QString> idsByTime(const QString& file)
{
    // The key is whole seconds, so of two messages in the same second the one read last would
    // stay. It suits journals whose messages all have different seconds.
    std::map<qint64, QString> ids;
    // The id is worked out from the message's own cursor, apart from any folding into failures, so
    // a test can tell which message a report was named by.
    const auto note = [&ids](const KernelLogMessage& message) {
        ids[message.time.toSecsSinceEpoch()] =
            CPUFailureRecord::uuidText(CPUFailureRecord::stableID(QString::fromUtf8(message.cursor)));
    };
    // Starting at the epoch keeps every message in, repeats included, whatever its age.
    JournalKernelLog(QStringList{file}).readSince(QDateTime::fromSecsSinceEpoch(0), note);
    return ids;
}

class KernelLogFailuresTest : public ::testing::Test {
protected:
    // The journal "kernel" of this test, with these entries added.
    std::optional<QString> journal(const QByteArray& exportText)
    {
        // The file name is the same on each call, so a second call in one test grows the journal
        // that the test's reader was given.
        return KernelJournal::append(folder.root(), QStringLiteral("kernel"), exportText);
    }

    test::FileTree folder;
    test::FakeClock clock{scanTime};
};

// The 42 messages must fold into three reports, newest first, each with the date and id of its
// first message. The lockup's report is therefore dated 2 hours before the scan, not 17 minutes
// later, when its last message came.
TEST_F(KernelLogFailuresTest, FortyRepeatsOfOneLockupAreOneReportBesideAHardLockupAndAMachineCheck)
{
    const auto file = journal(twelveHoursOfThreeFailures(scanTime, scanTime.addSecs(-2 * 3600)));
    if (!file)
        GTEST_SKIP() << "systemd-journal-remote (package systemd-journal-remote) cannot write a journal file here";
    const QVariantList found = reports(journalReader(*file, clock)->payload());
    // A fatal check, since the loop below indexes three reports.
    ASSERT_EQ(found.size(), 3);
    const std::map<qint64, QString> ids = idsByTime(*file);
    // Newest first, the order in which the reports come. Soft and hard lockups share the reason
    // "watchdog", so the time is what tells the first two apart.
    const struct {
        qint64 before;
        const char* reason;
    } expected[] = {{2 * 3600, "watchdog"}, {4 * 3600, "watchdog"}, {5 * 3600, "machineCheck"}};
    for (int i = 0; i < 3; ++i) {
        const QVariantMap report = found[i].toMap();
        const qint64 time = scanTime.toSecsSinceEpoch() - expected[i].before;
        EXPECT_DOUBLE_EQ(report.value(QStringLiteral("timestamp")).toDouble(), double(time)) << i;
        EXPECT_EQ(report.value(QStringLiteral("reason")).toString(), QLatin1String(expected[i].reason)) << i;
        EXPECT_EQ(report.value(QStringLiteral("id")).toString(), ids.at(time)) << "named by its first message: " << i;
    }
}

// Each case writes its messages to a journal of its own, scans it once and compares the number,
// dates and reasons of the reports, then checks that no two share an id.
TEST_F(KernelLogFailuresTest, WhichMessagesAreOneFailure)
{
    struct Message {
        qint64 before;  // seconds before the scan
        QByteArray text;
    };
    struct Report {
        qint64 before;
        const char* reason;
    };
    // Times run towards the scan while the stuck seconds grow: firstBefore 3000 and every 180 give
    // 3000, 2820 and 2640 seconds before it, stuck for 22, 202 and 382 seconds.
    const auto repeated = [](int cpu, qint64 firstBefore, int count, int every = 26) {
        std::vector<Message> messages;
        for (int i = 0; i < count; ++i)
            messages.push_back({firstBefore - qint64(every) * i, softLockup(cpu, 22 + every * i)});
        return messages;
    };
    const auto join = [](std::vector<Message> a, const std::vector<Message>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Lines that differ just in CPU and bank, to show that the CPU separates machine checks and
    // the bank does not: banks 4 and 5 of CPU 0 are one failure, bank 4 of CPU 1 another.
    const auto bank = [](int cpu, int number) {
        return QStringLiteral("mce: [Hardware Error]: CPU %1: Machine Check Exception: 5 Bank %2: b200000000070f0f")
            .arg(cpu)
            .arg(number)
            .toUtf8();
    };
    // The limits are tested on both sides. A gap of 180 s still joins and 181 s splits, so the
    // second report starts at 3000 - 181 = 2819. The window is 43,200 s: the lockup from 43,300 on
    // has its last message at 43,300 - 11 * 26 = 43,014, inside the window, yet gives no report
    // because it began outside. In the last case the messages are 181 s apart, so the one exactly
    // at the window's start is a failure of its own and counts. A negative time lies after the
    // scan.
    const struct {
        const char* name;
        std::vector<Message> messages;
        std::vector<Report> expected;  // newest first
    } cases[] = {
        {"repeats 180 s apart are one failure", repeated(3, 3000, 3, 180), {{3000, "watchdog"}}},
        {"a repeat 181 s after the last begins a new failure",
         repeated(3, 3000, 2, 181),
         {{2819, "watchdog"}, {3000, "watchdog"}}},
        {"two CPUs stuck at once",
         join(repeated(3, 3000, 5), repeated(5, 2990, 5)),
         {{2990, "watchdog"}, {3000, "watchdog"}}},
        {"a hard lockup of a CPU in a soft lockup",
         join(repeated(3, 3000, 2), {{2950, "NMI watchdog: Watchdog detected hard LOCKUP on cpu 3"}}),
         {{2950, "watchdog"}, {3000, "watchdog"}}},
        {"a hard lockup noticed by another CPU",
         {{2000, "watchdog: CPU1: Watchdog detected hard LOCKUP on cpu 3"},
          {1990, "watchdog: CPU2: Watchdog detected hard LOCKUP on cpu 3"}},
         {{2000, "watchdog"}}},
        {"hard lockups of two CPUs",
         {{2000, "NMI watchdog: Watchdog detected hard LOCKUP on cpu 3"},
          {1995, "NMI watchdog: Watchdog detected hard LOCKUP on cpu 4"}},
         {{1995, "watchdog"}, {2000, "watchdog"}}},
        {"one CPU again after a long quiet", join(repeated(3, 7200, 3), repeated(3, 1000, 3)),
         {{1000, "watchdog"}, {7200, "watchdog"}}},
        {"a machine check's lines on two CPUs",
         {{600, bank(0, 4)}, {600, bank(0, 5)}, {600, bank(1, 4)}},
         {{600, "machineCheck"}, {600, "machineCheck"}}},
        {"a lockup that began before the twelve hours", repeated(3, 43'300, 12), {}},
        {"a message stamped after the scan waits for a later one", {{-30, softLockup(3, 22)}}, {}},
        {"a lockup that ended before the twelve hours, and a new one at their start",
         {{43'381, softLockup(3, 22)}, {43'200, softLockup(3, 22)}},
         {{43'200, "watchdog"}}},
    };
    // Numbers the journal files, since append adds to a file that exists and a shared name would
    // mix one case's messages into the next.
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Message> messages = c.messages;
        // Largest `before` first means oldest first. Joined lists such as two CPUs at 3000 and
        // 2990 become interleaved as a kernel would log them, and the stable sort keeps lines of
        // the same second in the table's order.
        std::stable_sort(messages.begin(), messages.end(),
                         [](const Message& a, const Message& b) { return a.before > b.before; });
        QByteArray entries;
        for (const Message& message : messages)
            entries += KernelJournal::entry(scanTime.addSecs(-message.before), message.text);
        const auto file = KernelJournal::append(folder.root(), QString::number(++number), entries);
        if (!file)
            GTEST_SKIP() << "systemd-journal-remote (package systemd-journal-remote) cannot write a journal file here";
        const QVariantList found = reports(journalReader(*file, clock)->payload());
        EXPECT_EQ(found.size(), qsizetype(c.expected.size()));
        // Skips to the next case instead of ending the test; indexing below needs both sizes to be
        // equal.
        if (found.size() != qsizetype(c.expected.size()))
            continue;
        QSet<QString> ids;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const QVariantMap report = found[qsizetype(i)].toMap();
            EXPECT_DOUBLE_EQ(report.value(QStringLiteral("timestamp")).toDouble(),
                             double(scanTime.toSecsSinceEpoch() - c.expected[i].before))
                << i;
            EXPECT_EQ(report.value(QStringLiteral("reason")).toString(), QLatin1String(c.expected[i].reason)) << i;
            ids.insert(report.value(QStringLiteral("id")).toString());
        }
        // Catches reports that time and reason cannot tell apart, like the two machine checks at
        // 600 s: a shared id would leave one element in the set instead of two.
        EXPECT_EQ(ids.size(), qsizetype(c.expected.size()));
    }
}

// One reader scans three times: during the lockup, after more of its messages have arrived, and
// with nothing added. The whole report lists are compared, so no field may change, not just id and
// date.
TEST_F(KernelLogFailuresTest, AFailureKeepsItsIdAndDateWhileItGoesOn)
{
    // Ten messages, the last at -1000 + 9 * 26 = -766 s. The next is due at -740 s with 22 + 260
    // stuck seconds, which is where the second append goes on.
    const auto file = journal(stuck(3, scanTime.addSecs(-1000), 10));
    if (!file)
        GTEST_SKIP() << "systemd-journal-remote (package systemd-journal-remote) cannot write a journal file here";
    auto reader = journalReader(*file, clock);
    const QVariantList first = reports(reader->payload());
    ASSERT_EQ(first.size(), 1);
    EXPECT_DOUBLE_EQ(first[0].toMap().value(QStringLiteral("timestamp")).toDouble(),
                     double(scanTime.addSecs(-1000).toSecsSinceEpoch()));

    // The CPU stays stuck until the next scan; the journal grows meanwhile.
    ASSERT_TRUE(journal(stuck(3, scanTime.addSecs(-740), 40, 22 + 10 * 26)));
    // The added messages end at -740 + 39 * 26 = 274 s after the first scan, so 300 s puts all of
    // them before the second.
    clock.advance(300);
    EXPECT_EQ(reports(reader->payload()), first);
    clock.advance(300);
    EXPECT_EQ(reports(reader->payload()), first) << "nothing new";
}

// Many short failures are kept within a bound, and a failure still going on is kept whole
// through them, not split where the bound cut in.
TEST(KernelLogFailureFold, AFailureGoingOnStaysWholeAmongManyShortOnes)
{
    const QDateTime now = scanTime;
    // The twelve hours up to the scan, with at most 32 failures returned.
    KernelLogFailures failures(now.addSecs(-43'200), now, 32);
    // Gives each message a cursor of its own, as a journal would.
    int cursor = 0;
    const auto add = [&](qint64 before, const QString& text) {
        failures.add({text, now.addSecs(-before), QByteArray::number(++cursor)});
    };
    const QString machineCheck = QStringLiteral("mce: [Hardware Error]: CPU %1: Machine Check Exception: 5 Bank 4");
    // CPU 3 stuck from 3000 s before the scan on; 10 s after each of its first 64 messages, a
    // machine check on a CPU of its own: 65 failures, the bound cuts in at the last of them.
    for (int i = 0; 3000 - 26 * i > 0; ++i) {
        // The lockup has 116 messages, from 3000 s down to 10 s before the scan. The machine
        // checks fall between them, at 2990 - 26 * i, so messages are added in time order.
        const qint64 before = 3000 - 26 * i;
        add(before, QString::fromUtf8(softLockup(3, 22 + 26 * i)));
        if (i < 64)
            add(before - 10, machineCheck.arg(100 + i));
    }
    const std::vector<CPUFailureRecord> found = failures.records();
    // The lockup began before every machine check, so it is not among the 32 newest. Had it been
    // forgotten while going on, its next message would have begun a newer failure with the reason
    // "watchdog", which the loop looks for.
    ASSERT_EQ(found.size(), 32u);
    for (std::size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i].reason, QStringLiteral("machineCheck")) << "a piece of the lockup came back at " << i;
    // The last check has i = 63: 2990 - 1638 = 1352. The 32nd newest has i = 32: 2990 - 832 =
    // 2158.
    EXPECT_EQ(found.front().timestamp, now.addSecs(-1352)) << "the newest machine check";
    EXPECT_EQ(found.back().timestamp, now.addSecs(-2158)) << "the 32nd newest";
}

class KernelLogFailureEvents : public test::LocalMonitorFixture {
protected:
    // Keeps the monitor's order, which the test relies on when it compares ids by position. Events
    // of other sources or levels are left out, so they cannot disturb the count.
    std::vector<MonitorEvent> failureEvents(const LocalMonitor& monitor) const
    {
        std::vector<MonitorEvent> found;
        for (const MonitorEvent& event : monitor.events()) {
            if (event.source == u"CPU" && event.level == EventLevel::critical)
                found.push_back(event);
        }
        return found;
    }

    test::FileTree journals;
};

// The reader's payload is handed to the fake client by hand before each pass, so the test covers
// the way from journal messages to raised events. A lockup that goes on must leave the same three
// events with the same ids.
TEST_F(KernelLogFailureEvents, OneEventPerFailureAlsoWhileItGoesOn)
{
    // The lockup's last message so far came 26 s ago.
    const auto file = KernelJournal::append(journals.root(), QStringLiteral("kernel"),
                                            twelveHoursOfThreeFailures(clock.now(), clock.now().addSecs(-40 * 26)));
    if (!file)
        GTEST_SKIP() << "systemd-journal-remote (package systemd-journal-remote) cannot write a journal file here";
    auto reader = journalReader(*file, clock);
    aiClient = std::make_shared<test::FakeAIProcessClient>();
    aiClient->cpuStatus = reader->payload();
    auto monitor = makeMonitor();
    monitor->start();
    const std::vector<MonitorEvent> raised = failureEvents(*monitor);
    ASSERT_EQ(raised.size(), 3u);

    // Still stuck at the next scan.
    ASSERT_TRUE(
        KernelJournal::append(journals.root(), QStringLiteral("kernel"), stuck(3, clock.now(), 10, 22 + 40 * 26)));
    // The new messages end 9 * 26 = 234 s after the first scan, so all lie before the second. The
    // payload has to be read again after this step for the client to report on them.
    clock.advance(300);
    aiClient->cpuStatus = reader->payload();
    pass(*monitor);
    const std::vector<MonitorEvent> after = failureEvents(*monitor);
    ASSERT_EQ(after.size(), 3u);
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].id, raised[i].id) << i;
    monitor->stop();
}

}  // namespace
}  // namespace tarvel
