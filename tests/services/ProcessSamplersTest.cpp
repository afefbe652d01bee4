// The two process samplers over /proc trees: which processes belong to which request, how
// CPU rates and memory are summed, the 5-second answer cache and the version lookup.
#include "platform/linux/LinuxProcessTable.h"
#include "platform/linux/PackageVersion.h"
#include "services/ai-process-sampler/AIProcessSampler.h"
#include "services/ollama-sampler/OllamaProcessSampler.h"
#include "tests/services/ProcessTableFixture.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

using test::FakeProcess;

// Runs the two samplers against fake process folders and compares the map that payload() returns
// with figures worked out from what was written. A test writes processes, builds a sampler on a
// Linux process table rooted in that tree, then rewrites files and moves the clock between calls.
// Sampler and test share the fixture's clock, so a file changed without enough clock time passing
// must not show in the next answer. Tests that care about cost put a counting table between the
// sampler and the real one.
QByteArray args(std::initializer_list<const char*> list)
{
    QByteArray text;
    // A NUL follows the last argument too, as in /proc cmdline and environ files: {"ollama",
    // "serve"} becomes 6 + 1 + 5 + 1 = 13 bytes. An empty list gives an empty file.
    for (const char* argument : list)
        text += QByteArray(argument) + '\0';
    return text;
}

// The Linux table over a fixture tree, counting what the samplers ask of it.
class CountingProcessTable final : public ProcessTable {
public:
    explicit CountingProcessTable(const QString& root) : m_table(root) {}

    std::vector<ProcessListing> processes() override
    {
        ++listings;
        return m_table.processes();
    }
    std::optional<ProcessStatus> status(qint64 pid) override
    {
        ++statusReads[pid];
        return m_table.status(pid);
    }
    std::optional<QString> processName(qint64 pid) override
    {
        ++furtherReads[pid];
        return m_table.processName(pid);
    }
    QString firstArgument(qint64 pid) override
    {
        ++furtherReads[pid];
        return m_table.firstArgument(pid);
    }
    std::optional<ProcessUsage> usage(qint64 pid) override
    {
        ++furtherReads[pid];
        return m_table.usage(pid);
    }
    std::optional<QString> applicationVersion(qint64 pid) override
    {
        ++furtherReads[pid];
        return m_table.applicationVersion(pid);
    }

    // These counters are public so that a test can read them through a reference kept after the
    // sampler has taken ownership of the table.
    int listings = 0;
    // Counted apart from the other reads because a sampler asks the short name of each listed
    // process, which makes the expected total the number of processes times the number of
    // listings.
    std::map<qint64, int> statusReads;
    // Full name, first argument, usage and version share this count. A process id gets an entry on
    // its first such read, so size() is the number of processes looked at more closely, while
    // total() is the number of calls.
    std::map<qint64, int> furtherReads;

private:
    // Answers come unchanged from the real table, so counting does not alter what a sampler sees.
    LinuxProcessTable m_table;
};

// Adds up calls, not processes: an id read twice counts as two. An empty map gives 0.
int total(const std::map<qint64, int>& reads)
{
    int sum = 0;
    for (const auto& [pid, count] : reads)
        sum += count;
    return sum;
}

// GoogleTest builds a new fixture for each test, so neither processes nor clock time carry over.
// Samplers are locals of the test bodies and end before the tree and clock declared here.
class ProcessSamplers : public ::testing::Test {
protected:
    // Each call makes a sampler with nothing sampled yet, so its first answer has a CPU rate of 0.
    AIProcessSampler aiSampler() { return AIProcessSampler(std::make_unique<LinuxProcessTable>(tree.root()), clock); }

    test::ProcessTree tree;
    test::FakeClock clock;
};

TEST_F(ProcessSamplers, NamesBelongByExactNameOrPrefix)
{
    // Kernel names are cut at 15 bytes: a cut name is completed from argv[0] when it fits.
    const FakeProcess processes[] = {
        {101, "Grok Bot", args({"/opt/grok-bot/Grok Bot"}), 0, 1000},
        {102, "grok", args({"/opt/grok/grok"}), 0, 2000},
        {103, "Cursor Helper (", args({"/opt/Cursor/Cursor Helper (GPU)", "--type=gpu-process"}), 0, 400},
        {104, "cursor", args({"/opt/Cursor/cursor"}), 0, 600},
        {105, "cursorx", args({"/usr/bin/cursorx"}), 0, 50000},
        {106, "Grok Helper", args({"/opt/grok/Grok Helper"}), 0, 8},
        {107, "claude-desktop-", args({"/usr/lib/claude-desktop-bin/claude-desktop-bin"}), 0, 99999},
    };
    for (const FakeProcess& process : processes)
        tree.write(process);
    // The processes are written before the first request because that request takes the listing
    // which all the cases below are answered from; the clock never moves in this test.
    auto sampler = aiSampler();
    struct Case {
        QString name;
        bool running;
        quint64 memoryKiB;
    };
    // The footprints make a wrong match visible. Grok is 2000 + 8 = 2008, without the 1000 of
    // "Grok Bot", which is a name of its own; Cursor is 400 + 600 = 1000, and counting "cursorx"
    // would add 50000.
    const Case cases[] = {
        {QStringLiteral("Grok Bot"), true, 1000},
        {QStringLiteral("Grok"), true, 2008},
        {QStringLiteral("Cursor"), true, 1000},  // "cursorx" is not Cursor's
        {QStringLiteral("Claude"), false, 0},    // "claude-desktop-bin" is not one of Claude's names
        {QStringLiteral("Codex"), false, 0},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name.toStdString());
        const QVariantMap reply = sampler.payload(entry.name);
        EXPECT_EQ(reply.value(QStringLiteral("isRunning")).toBool(), entry.running);
        // A known name is available even when no process of it runs; isRunning alone tells the two
        // states apart.
        EXPECT_EQ(reply.value(QStringLiteral("isAvailable")).toBool(), true);
        // The fixture splits a footprint between RssAnon and RssShmem and adds a VmRSS of 999999
        // kB and an RssFile of 777 kB, so this also fails if either of those is counted. 2008 KiB
        // must come back as 2056192 bytes.
        EXPECT_EQ(reply.value(QStringLiteral("memoryBytes")), QVariant(entry.memoryKiB * 1024));
        EXPECT_EQ(reply.value(QStringLiteral("cpuUsage")), QVariant(0.0));
    }
}

TEST_F(ProcessSamplers, UnknownNamesGetIntegerZerosAndAreNotCached)
{
    tree.write({201, "claude", args({"claude"}), 500, 100});
    auto sampler = aiSampler();
    // Request names are case-sensitive: a process called "claude" is running, yet only "Claude" is
    // a name that can be asked for.
    for (const QString& name : {QStringLiteral("claude"), QStringLiteral("CODEX"), QStringLiteral("_cpustatus")}) {
        SCOPED_TRACE(name.toStdString());
        const QVariantMap reply = sampler.payload(name);
        EXPECT_EQ(reply.size(), 5);
        EXPECT_EQ(reply.value(QStringLiteral("isRunning")), QVariant(false));
        EXPECT_EQ(reply.value(QStringLiteral("isAvailable")), QVariant(false));
        EXPECT_EQ(reply.value(QStringLiteral("applicationVersion")), QVariant(QString()));
        // The kinds are checked by typeId because comparing variants converts between number
        // types, so an integer 0 would also equal 0.0. A known name gives a double and a 64-bit
        // count instead.
        EXPECT_EQ(reply.value(QStringLiteral("cpuUsage")).typeId(), QMetaType::Int);
        EXPECT_EQ(reply.value(QStringLiteral("memoryBytes")).typeId(), QMetaType::Int);
        EXPECT_EQ(reply.value(QStringLiteral("cpuUsage")).toInt(), 0);
    }
}

TEST_F(ProcessSamplers, RatesComeFromThePreviousSampleOfTheSameProcesses)
{
    tree.write({301, "claude", args({"/usr/bin/claude"}), 1000, 100});
    tree.write({302, "Claude Helper (", args({"/opt/Claude/Claude Helper (Renderer)"}), 2000, 300});
    auto sampler = aiSampler();
    const QVariantMap first = sampler.payload(QStringLiteral("Claude"));
    EXPECT_EQ(first.value(QStringLiteral("cpuUsage")).toDouble(), 0.0) << "the first sample has no rate";

    // 2 s later: the same dictionary, although the processes moved on or quit.
    clock.advance(2);
    tree.write({301, "claude", args({"/usr/bin/claude"}), 9000, 100});
    tree.remove(302);
    // Comparing whole maps covers memory as well: a new sample would have lost the 300 KiB of
    // process 302.
    EXPECT_EQ(sampler.payload(QStringLiteral("Claude")), first);

    // 5 s after the first sample: 301 used 8000 ticks; 302 is gone; 303 is new (memory at once,
    // no CPU); 302's id reused by a process with less CPU time adds nothing.
    clock.advance(3);
    tree.write({302, "claude", args({"/usr/bin/claude"}), 10, 50});
    tree.write({303, "claude", args({"/usr/bin/claude"}), 70000, 1000});
    const QVariantMap second = sampler.payload(QStringLiteral("Claude"));
    // At 100 ticks a second, 8000 ticks are 80 s of CPU time, and over 5 s that is 16.0, so 1.0
    // stands for one processor kept busy. The fixture converts with this machine's own tick rate.
    // Counting the 70000 ticks that 303 brings along would give a far larger rate.
    EXPECT_DOUBLE_EQ(second.value(QStringLiteral("cpuUsage")).toDouble(),
                     double(test::ProcessTree::nanoseconds(8000)) / 1e9 / 5.0);
    // Memory needs no earlier sample, so the new 303 and the reused 302 count in full: 100 + 50 +
    // 1000 = 1150 KiB.
    EXPECT_EQ(second.value(QStringLiteral("memoryBytes")), QVariant(quint64(100 + 50 + 1000) * 1024));
    EXPECT_EQ(second.value(QStringLiteral("cpuUsage")).typeId(), QMetaType::Double);
    EXPECT_EQ(second.value(QStringLiteral("memoryBytes")).typeId(), QMetaType::ULongLong);
}

TEST_F(ProcessSamplers, AClockSetBackKeepsTheCachedAnswer)
{
    tree.write({401, "cursor", args({"cursor"}), 100, 100});
    auto sampler = aiSampler();
    const QVariantMap first = sampler.payload(QStringLiteral("Cursor"));
    // The cached answer now has an age of -3600 s, which must count as younger than 5 s.
    clock.advance(-3600);
    // Only the footprint changes, so the memory figure tells whether a new sample was taken.
    tree.write({401, "cursor", args({"cursor"}), 100, 555});
    EXPECT_EQ(sampler.payload(QStringLiteral("Cursor")), first);
    // -3600 + 3604.9 puts the clock 4.9 s after the first sample, still inside the 5 s.
    clock.advance(3604.9);
    EXPECT_EQ(sampler.payload(QStringLiteral("Cursor")), first);
    // At exactly 5 s the answer has expired: the limit itself belongs to the new sample.
    clock.advance(0.1);
    EXPECT_EQ(sampler.payload(QStringLiteral("Cursor")).value(QStringLiteral("memoryBytes")), QVariant(quint64(555) * 1024));
}

TEST_F(ProcessSamplers, TheVersionComesFromThePackageAndPrefersTheMainProcess)
{
    // A Snap says its version in the environment; a Flatpak in its metainfo; an AppImage in
    // the desktop entry of its mount.
    tree.write({501, "Claude Helper (", args({"/snap/claude/1/Claude Helper (Renderer)"}), 0, 10});
    // The environ file has the same NUL-ended layout as cmdline, so args() writes it too.
    tree.file(QStringLiteral("proc/501/environ"), args({"HOME=/root", "SNAP_VERSION=0.9.1"}));
    auto sampler = aiSampler();
    // With no main process running, the helper's version is used.
    EXPECT_EQ(sampler.payload(QStringLiteral("Claude")).value(QStringLiteral("applicationVersion")), QStringLiteral("0.9.1"));

    // The main process has the higher id and another version than the helper, which still runs, so
    // 1.0.0 can only come from preferring the main one.
    tree.write({502, "claude", args({"/snap/claude/1/claude"}), 0, 10});
    tree.file(QStringLiteral("proc/502/environ"), args({"SNAP_VERSION=1.0.0"}));
    clock.advance(5);
    EXPECT_EQ(sampler.payload(QStringLiteral("Claude")).value(QStringLiteral("applicationVersion")), QStringLiteral("1.0.0"));

    // Each application below starts after the last listing, so it is looked for once that
    // listing has expired.
    clock.advance(5);
    tree.write({601, "cursor", args({"/app/bin/cursor"}), 0, 10});
    // The name in this file selects the metainfo file to read, com.cursor.Cursor.metainfo.xml.
    // Both lie under the process's own root folder, since its paths hold inside the sandbox.
    tree.file(QStringLiteral("proc/601/root/.flatpak-info"), "[Application]\nname=com.cursor.Cursor\nruntime=x\n");
    // Of the two releases the first listed, 2.4.1, is the expected one.
    tree.file(QStringLiteral("proc/601/root/app/share/metainfo/com.cursor.Cursor.metainfo.xml"),
              "<component><releases><release version=\"2.4.1\" date=\"2026-01-01\"/>"
              "<release version=\"2.3.0\"/></releases></component>");
    EXPECT_EQ(sampler.payload(QStringLiteral("Cursor")).value(QStringLiteral("applicationVersion")), QStringLiteral("2.4.1"));

    clock.advance(5);
    tree.write({701, "antigravity", args({"/tmp/.mount_Antigr/antigravity"}), 0, 10});
    tree.file(QStringLiteral("proc/701/environ"), args({"APPDIR=/tmp/.mount_Antigr", "APPIMAGE=/home/u/A.AppImage"}));
    // The APPDIR value is looked up below proc/701/root, so the mount path is repeated there.
    tree.file(QStringLiteral("proc/701/root/tmp/.mount_Antigr/antigravity.desktop"),
              "[Desktop Entry]\nName=Antigravity\nX-AppImage-Version=1.11.2\n");
    EXPECT_EQ(sampler.payload(QStringLiteral("Antigravity")).value(QStringLiteral("applicationVersion")),
              QStringLiteral("1.11.2"));

    clock.advance(5);
    tree.write({801, "grok", args({"/usr/bin/grok"}), 0, 10});
    tree.file(QStringLiteral("proc/801/environ"), args({"APPDIR=/../../etc"}));
    // When no version is found the key holds an empty string.
    EXPECT_EQ(sampler.payload(QStringLiteral("Grok")).value(QStringLiteral("applicationVersion")), QString());
}

TEST_F(ProcessSamplers, AHostileVersionTextIsCleanedAndCutShort)
{
    // 100 kB of version: escape sequences, a right-to-left override, bytes that are not UTF-8.
    QByteArray hostile = "SNAP_VERSION=\x1b[31m1.2\xe2\x80\xae" "3\xff\xfe\x07";
    // Each round adds nine characters that survive, "9]0;title", besides the ESC, the BEL and a
    // U+2066 that must go.
    while (hostile.size() < 100 * 1024)
        hostile += "9\x1b]0;title\x07\xe2\x81\xa6";
    tree.write({511, "claude", args({"/snap/claude/1/claude"}), 0, 10});
    tree.file(QStringLiteral("proc/511/environ"), hostile + QByteArray(1, '\0'));
    auto sampler = aiSampler();
    const QString version = sampler.payload(QStringLiteral("Claude")).value(QStringLiteral("applicationVersion")).toString();
    // "[31m1.23" takes 8 characters and six whole rounds take 54, which makes 62; the cut at 64
    // falls two characters into the seventh round.
    EXPECT_EQ(version.size(), 64);
    // Only the control characters of an escape sequence are removed. Its printable rest, such as
    // "[31m", stays as plain text.
    EXPECT_TRUE(version.startsWith(QStringLiteral("[31m1.239]0;title9]0;title"))) << version.toStdString();
    for (const QChar c : version)
        EXPECT_TRUE(c.isPrint() && c != QChar(0x202E) && c != QChar(0x2066) && c != QChar::ReplacementCharacter)
            << std::hex << int(c.unicode());

    // A text with nothing left after cleaning gives no value rather than an empty string. The
    // rocket takes two UTF-16 units and must survive as a pair, and a no-break space is trimmed
    // like a blank.
    const struct {
        QString text;
        std::optional<QString> clean;
    } cases[] = {
        {QStringLiteral("  2.4.1\n"), QStringLiteral("2.4.1")},
        {QStringLiteral("\u202e\u200f\u061c\t"), std::nullopt},
        {QStringLiteral("1.0 \u2067beta\u2069"), QStringLiteral("1.0 beta")},
        {QStringLiteral("1.0-\U0001F680"), QStringLiteral("1.0-\U0001F680")},
        {QString(200, u'7'), QString(64, u'7')},
        {QStringLiteral("2.4.1 \u00a0 "), QStringLiteral("2.4.1")},
        // Cut at 64 characters, the space it ends on trimmed away.
        {QString(63, u'7') + QStringLiteral("  8"), QString(63, u'7')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(packageVersionText(c.text), c.clean) << c.text.toStdString();
}

TEST_F(ProcessSamplers, OllamaCountsModelRunnersOnly)
{
    // Each footprint is twice the one before, so a sum shows exactly which processes were counted.
    // 39000 is 1000 + 2000 + 4000 + 32000: the server and "llama-server2" are out, while
    // "Llama-Server" is in, as case does not matter here.
    tree.write({901, "llama-server", args({"/usr/bin/llama-server", "-m", "a.gguf"}), 100, 1000});
    tree.write({902, "ollama", args({"/usr/local/bin/ollama", "runner", "--model", "b"}), 200, 2000});
    tree.write({903, "ollama_llama_se", args({"/tmp/ollama1/runners/cpu/ollama_llama_server", "--model", "c"}), 300, 4000});
    tree.write({904, "ollama", args({"/usr/local/bin/ollama", "serve"}), 400, 8000});
    tree.write({905, "llama-server2", args({"/usr/bin/llama-server2"}), 500, 16000});
    tree.write({906, "Llama-Server", args({"Llama-Server"}), 600, 32000});
    OllamaProcessSampler sampler(std::make_unique<LinuxProcessTable>(tree.root()), clock);
    const QVariantMap first = sampler.payload();
    EXPECT_EQ(first.value(QStringLiteral("isRunning")), QVariant(true));
    EXPECT_EQ(first.value(QStringLiteral("isAvailable")), QVariant(true));
    EXPECT_EQ(first.value(QStringLiteral("applicationVersion")), QVariant(QString()));
    EXPECT_EQ(first.value(QStringLiteral("cpuUsage")), QVariant(0.0));
    EXPECT_EQ(first.value(QStringLiteral("memoryBytes")), QVariant(quint64(1000 + 2000 + 4000 + 32000) * 1024));

    clock.advance(4.9);
    tree.write({901, "llama-server", args({"/usr/bin/llama-server"}), 1100, 1000});
    // Process 901 has used 1000 more ticks by now, but at 4.9 s the first answer still stands.
    EXPECT_EQ(sampler.payload(), first);
    clock.advance(5.1);
    tree.write({902, "ollama", args({"/usr/local/bin/ollama", "runner"}), 1200, 2000});
    tree.write({904, "ollama", args({"/usr/local/bin/ollama", "serve"}), 99400, 8000});
    // 901 and 902 each used 1000 ticks since the first sample, and the server's 99000 are ignored.
    // The divisor is 10 s, not 5.1 s, because the cached answer at 4.9 s took no sample. At 100
    // ticks a second that is 20 / 10 = 2.0.
    EXPECT_DOUBLE_EQ(sampler.payload().value(QStringLiteral("cpuUsage")).toDouble(),
                     double(test::ProcessTree::nanoseconds(2000)) / 1e9 / 10.0);
}

TEST_F(ProcessSamplers, OllamaWithoutRunnersIsStillAvailable)
{
    // The server alone is no model runner, so its 8000 KiB must not appear in the sum.
    tree.write({904, "ollama", args({"/usr/local/bin/ollama", "serve"}), 400, 8000});
    OllamaProcessSampler sampler(std::make_unique<LinuxProcessTable>(tree.root()), clock);
    const QVariantMap reply = sampler.payload();
    EXPECT_EQ(reply.value(QStringLiteral("isRunning")), QVariant(false));
    EXPECT_EQ(reply.value(QStringLiteral("isAvailable")), QVariant(true));
    EXPECT_EQ(reply.value(QStringLiteral("memoryBytes")), QVariant(quint64(0)));
}

TEST_F(ProcessSamplers, UnreadableProcessesAreLeftOut)
{
    tree.write({1001, "cursor", args({"cursor"}), 100, 100});
    tree.file(QStringLiteral("proc/1002/comm"), "cursor\n");                       // ended before stat was read
    tree.file(QStringLiteral("proc/1003/comm"), "cursor\n");
    tree.file(QStringLiteral("proc/1003/stat"), "1003 (cursor S 1 2 3\n");         // no closing parenthesis
    // The name fits and a footprint can be read, so counting this process in spite of its broken
    // stat would give 105 KiB instead of 100.
    tree.file(QStringLiteral("proc/1003/status"), "RssAnon:\t5 kB\n");
    tree.file(QStringLiteral("proc/1004/comm"), "");                               // no name at all
    tree.file(QStringLiteral("proc/self/comm"), "cursor\n");                       // not a process id
    auto sampler = aiSampler();
    const QVariantMap reply = sampler.payload(QStringLiteral("Cursor"));
    EXPECT_EQ(reply.value(QStringLiteral("memoryBytes")), QVariant(quint64(100) * 1024));
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

TEST_F(ProcessSamplers, OneListingServesEveryNameAndOnlyWatchedNamesAreReadFurther)
{
    for (qint64 pid = 2000; pid < 2040; ++pid)
        tree.write({pid, "bash", args({"/bin/bash"}), 1, 10});
    tree.write({2100, "Claude Helper (", args({"/opt/Claude/Claude Helper (Renderer)"}), 10, 300});
    tree.write({2101, "Cursor Helper (", args({"/opt/Cursor/Cursor Helper (GPU)"}), 10, 300});
    tree.write({2102, "kworker/u16:3-e", args({}), 10, 0});  // cut, but no watched name starts so
    auto owned = std::make_unique<CountingProcessTable>(tree.root());
    // The reference is taken before the pointer is moved. Moving a unique_ptr leaves the table
    // where it is, so the reference holds for as long as the sampler lives.
    CountingProcessTable& table = *owned;
    AIProcessSampler sampler(std::move(owned), clock);

    const auto& names = AIProcessSampler::definitions();
    for (const auto& [name, definition] : names)
        sampler.payload(name);
    EXPECT_EQ(table.listings, 1) << "one listing serves every name asked within 5 s";
    // 40 shells, two helpers and one kernel worker make 43.
    EXPECT_EQ(total(table.statusReads), 43) << "each process's short name is read once for all names";
    for (const auto& [pid, count] : table.furtherReads)
        EXPECT_TRUE(pid == 2100 || pid == 2101) << pid << " was read beyond its short name";
    EXPECT_EQ(sampler.payload(QStringLiteral("Claude")).value(QStringLiteral("isRunning")), QVariant(true));

    // Between samples the answers are kept: nothing is read at all.
    const int listings = table.listings;
    // How many further reads a first sample takes is not fixed here; the test only looks at how
    // much the count grows from this point.
    const int further = total(table.furtherReads);
    clock.advance(2);
    for (const auto& [name, definition] : names)
        sampler.payload(name);
    EXPECT_EQ(table.listings, listings);
    EXPECT_EQ(total(table.statusReads), 43);

    // The next sample lists and reads each short name again, but a known helper's full name
    // and version are not looked up again: only its usage is.
    clock.advance(3);
    for (const auto& [name, definition] : names)
        sampler.payload(name);
    EXPECT_EQ(table.listings, 2);
    EXPECT_EQ(total(table.statusReads), 86);
    // One usage read for each of the helpers 2100 and 2101.
    EXPECT_EQ(total(table.furtherReads), further + 2);

    // A name first asked within 5 s of a listing is answered from it: an application started
    // since is found by the first request after the listing expires.
    auto first = std::make_unique<CountingProcessTable>(tree.root());
    CountingProcessTable& firstTable = *first;
    // A new sampler starts with no listing, so the times below count from its first request, at 0
    // s.
    AIProcessSampler fresh(std::move(first), clock);
    EXPECT_EQ(fresh.payload(QStringLiteral("Claude")).value(QStringLiteral("isRunning")), QVariant(true));
    tree.write({2103, "grok", args({"/usr/bin/grok"}), 10, 300});
    clock.advance(4.9);
    // Answered from the listing taken at 0 s, before 2103 existed. This answer is itself kept from
    // 4.9 s on.
    EXPECT_EQ(fresh.payload(QStringLiteral("Grok")).value(QStringLiteral("isRunning")), QVariant(false));
    EXPECT_EQ(firstTable.listings, 1);
    clock.advance(0.1);
    // At 5 s the first listing has expired, so asking for Cursor takes the second one, which
    // includes 2103.
    EXPECT_EQ(fresh.payload(QStringLiteral("Cursor")).value(QStringLiteral("isRunning")), QVariant(true));
    EXPECT_EQ(firstTable.listings, 2);
    clock.advance(4.5);
    // At 9.5 s Grok's answer is 4.6 s old. Listing and answers expire separately, so the newer
    // listing does not replace an answer that is still fresh.
    EXPECT_EQ(fresh.payload(QStringLiteral("Grok")).value(QStringLiteral("isRunning")), QVariant(false))
        << "Grok's answer is kept for 5 s";
    clock.advance(0.4);
    // At 9.9 s Grok's answer is 5 s old and the second listing 4.9 s, so a new sample is made
    // without listing again. A program can therefore stay unseen for nearly 10 s after it starts.
    EXPECT_EQ(fresh.payload(QStringLiteral("Grok")).value(QStringLiteral("isRunning")), QVariant(true));
    EXPECT_EQ(firstTable.listings, 2) << "Cursor's listing served Grok's fresh sample";
}

TEST_F(ProcessSamplers, OllamaReadsOnlyPossibleRunnersFurther)
{
    for (qint64 pid = 3000; pid < 3020; ++pid)
        tree.write({pid, "python3", args({"python3", "runner"}), 1, 10});
    tree.write({3100, "ollama", args({"/usr/local/bin/ollama", "runner"}), 10, 300});
    tree.write({3101, "ollama_llama_se", args({"/tmp/runners/ollama_llama_server"}), 10, 300});
    auto owned = std::make_unique<CountingProcessTable>(tree.root());
    CountingProcessTable& table = *owned;
    OllamaProcessSampler sampler(std::move(owned), clock);
    EXPECT_EQ(sampler.payload().value(QStringLiteral("memoryBytes")), QVariant(quint64(600) * 1024));
    // 20 scripts and two runners, each asked once for its short name.
    EXPECT_EQ(total(table.statusReads), 22);
    // This counts processes, not calls. The scripts also have "runner" as an argument, but their
    // short name rules them out before any argument is read.
    EXPECT_EQ(table.furtherReads.size(), 2u);
    EXPECT_FALSE(table.furtherReads.contains(3000));
}

// What is kept of a process between listings belongs to that process: a new one under the
// same id, or the same one after an exec to another program, is read anew.
TEST_F(ProcessSamplers, AProcessIdTakenByAnotherProcessOrProgramIsReadAnew)
{
    tree.write({3100, "ollama", args({"/usr/local/bin/ollama", "runner"}), 10, 300});
    tree.write({3200, "python3", args({"python3", "train.py"}), 10, 700});
    OllamaProcessSampler sampler(std::make_unique<LinuxProcessTable>(tree.root()), clock);
    // Only the runner counts at first; the 700 KiB belong to a process that is not one yet.
    EXPECT_EQ(sampler.payload().value(QStringLiteral("memoryBytes")), QVariant(quint64(300) * 1024));

    // The runner ended and the server took its id, under the same short name.
    tree.replace({3100, "ollama", args({"/usr/local/bin/ollama", "serve"}), 10, 300});
    // The other process turned into a runner by an exec: the same entry, a new name.
    tree.file(QStringLiteral("proc/3200/comm"), "ollama\n");
    // The stat and status files stay as they were, so 3200 keeps its 700 KiB and nothing but its
    // name and arguments tells of the change.
    tree.file(QStringLiteral("proc/3200/cmdline"), args({"ollama", "runner"}));
    clock.advance(5);
    // Each mistake would give another sum: 1000 if 3100 still passed for a runner, 0 if the exec
    // of 3200 were missed, 300 if both happened.
    EXPECT_EQ(sampler.payload().value(QStringLiteral("memoryBytes")), QVariant(quint64(700) * 1024));

    // And back: the server's id taken by a runner again.
    tree.replace({3100, "ollama", args({"/usr/local/bin/ollama", "runner"}), 10, 300});
    clock.advance(5);
    // Having been judged a server must not stick to the id either: 300 + 700 = 1000.
    EXPECT_EQ(sampler.payload().value(QStringLiteral("memoryBytes")), QVariant(quint64(1000) * 1024));
}

}  // namespace
}  // namespace tarvel
