/*
 * Checks how a census picks processes by their short names and how long it relies on what it has
 * read. Each test writes a fake process tree, reads it through a LinuxProcessTable and asks a
 * ProcessCensus with a listing age of 5 seconds for candidates. The time is passed in with each
 * call, so a test ages a listing by naming a later moment instead of waiting. Changes to the tree
 * show up in the answers once the census lists again.
 */
#include "services/common/ProcessCensus.h"

#include "platform/linux/LinuxProcessTable.h"
#include "tests/services/ProcessTableFixture.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace tarvel {
namespace {

using test::FakeProcess;

// Ends the text with a NUL byte, as entries in a process's cmdline and environ files end; it
// serves for both here.
QByteArray arguments(const char* first)
{
    return QByteArray(first) + '\0';
}

const QDateTime start(QDate(2026, 6, 1), QTime(9, 0), QTimeZone::utc());

TEST(ProcessCensus, ACutNameMatchesANameOrPrefixItCouldBeTheStartOf)
{
    const QStringList none;
    // The kernel keeps 15 bytes of a name: a name of all 15 is taken as cut.
    const struct {
        // Length decides: "claude helper (" has 15 bytes and may stand for the longer name, while
        // "claude helper" has 13 and must match in full. Prefixes work the same way: "antigravity
        // hel" could be a cut "antigravity helper", "antigravity he" at 14 bytes could not, and
        // "antigravity hex" differs in its last letter.
        const char* shortName;
        QStringList names;
        QStringList prefixes;
        bool expected;
    } cases[] = {
        {"claude", {QStringLiteral("claude")}, none, true},
        {"claud", {QStringLiteral("claude")}, none, false},
        {"claude helper (", {QStringLiteral("claude helper (renderer)")}, none, true},
        {"claude helper", {QStringLiteral("claude helper (renderer)")}, none, false},
        {"cursor-server", none, {QStringLiteral("cursor")}, true},
        {"antigravity hel", none, {QStringLiteral("antigravity helper")}, true},
        {"antigravity he", none, {QStringLiteral("antigravity helper")}, false},
        {"antigravity hex", none, {QStringLiteral("antigravity helper")}, false},
        {"kworker/u16:3-e", {QStringLiteral("claude")}, {QStringLiteral("cursor")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shortName);
        test::ProcessTree tree;
        // The command line is empty, so a match can come from the short name alone. Tree, table
        // and census are new for each case, so no earlier listing is reused.
        tree.write({700, c.shortName, arguments(""), 0, 10});
        LinuxProcessTable table(tree.root());
        ProcessCensus census(table, 5);
        const bool found = census.candidates(start, c.names, c.prefixes) == std::vector<qint64>{700};
        EXPECT_EQ(found, c.expected);
    }
}

// The environment file changes before each step, so the version returned shows whether the census
// read it again or kept its earlier answer.
TEST(ProcessCensus, WhatWasReadOfAProcessIsKeptOnlyWhileTheSameProcessKeepsItsName)
{
    test::ProcessTree tree;
    tree.write({700, "claude", arguments("/snap/claude/1/claude"), 0, 10});
    tree.file(QStringLiteral("proc/700/environ"), arguments("SNAP_VERSION=1.0"));
    LinuxProcessTable table(tree.root());
    ProcessCensus census(table, 5);
    const QStringList all{QStringLiteral("claude"), QStringLiteral("claude-code"), QStringLiteral("cursor"),
                          QStringLiteral("grok")};
    const QStringList noPrefixes;

    ASSERT_EQ(census.candidates(start, all, noPrefixes), std::vector<qint64>{700});
    EXPECT_EQ(census.applicationVersion(700), QStringLiteral("1.0"));

    // The cases run in order on one census, each starting from what the one before left. The files
    // say 2.0, 3.0 and 4.0 in turn; the first case still expects 1.0 because process and name are
    // unchanged, so 2.0 is never seen.
    const struct {
        const char* change;
        FakeProcess process;
        bool newProcess;  // under the same id, in a new entry of the listing
        const char* expected;
    } cases[] = {
        {"the same process", {700, "claude", arguments("/snap/claude/1/claude"), 0, 10}, false, "1.0"},
        {"a new process under the same id and short name", {700, "claude", arguments("/snap/claude/2/claude"), 0, 10}, true, "3.0"},
        {"the same process renamed by an exec", {700, "claude-code", arguments("/snap/claude/2/claude"), 0, 10}, false, "4.0"},
    };
    QDateTime now = start;
    int version = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // A new process must differ from the old by more than its content, since id, short name
        // and the remaining numbers are equal in the second case.
        if (c.newProcess)
            tree.replace(c.process);
        else
            tree.write(c.process);
        tree.file(QStringLiteral("proc/700/environ"), arguments(QStringLiteral("SNAP_VERSION=%1.0").arg(version++).toLatin1().constData()));
        // Five seconds make the last listing too old to serve, so the next call has to notice the
        // change.
        now = now.addSecs(5);
        ASSERT_EQ(census.candidates(now, all, noPrefixes), std::vector<qint64>{700});
        EXPECT_EQ(census.applicationVersion(700), QString::fromLatin1(c.expected));
    }
}

TEST(ProcessCensus, AListingServesFiveSecondsAndAClockSetBackListsAnew)
{
    test::ProcessTree tree;
    tree.write({700, "claude", arguments("claude"), 0, 10});
    LinuxProcessTable table(tree.root());
    ProcessCensus census(table, 5);
    const QStringList all{QStringLiteral("claude"), QStringLiteral("claude-code"), QStringLiteral("cursor"),
                          QStringLiteral("grok")};
    const QStringList noPrefixes;
    ASSERT_EQ(census.candidates(start, all, noPrefixes), std::vector<qint64>{700});

    tree.write({701, "cursor", arguments("cursor"), 0, 10});
    // One millisecond short of the limit the old listing still answers, without 701; at exactly
    // 5000 ms it is replaced.
    EXPECT_EQ(census.candidates(start.addMSecs(4999), all, noPrefixes), std::vector<qint64>{700});
    EXPECT_EQ(census.candidates(start.addMSecs(5000), all, noPrefixes), (std::vector<qint64>{700, 701}));

    // An age that cannot be told is not trusted: a second back lists again.
    tree.write({702, "grok", arguments("grok"), 0, 10});
    // The last listing was made at 5000 ms, so this call is a second before it. The new listing
    // counts from 4000 ms, which is why the calls below come at 9000 and 14000.
    EXPECT_EQ(census.candidates(start.addMSecs(4000), all, noPrefixes), (std::vector<qint64>{700, 701, 702}));

    // A process that ended, or that an exec renamed to a name nobody watches, is no candidate
    // of the next listing; one renamed to a watched name is.
    tree.remove(701);
    tree.write({702, "bash", arguments("bash"), 0, 10});
    tree.write({703, "sh", arguments("sh"), 0, 10});
    // 701 is gone, 702 is now "bash" and 703 is "sh", which leaves 700. Being passed over here
    // does not rule 703 out later: as "grok" it is found in the next listing.
    EXPECT_EQ(census.candidates(start.addMSecs(9000), all, noPrefixes), std::vector<qint64>{700});
    tree.write({703, "grok", arguments("grok"), 0, 10});
    EXPECT_EQ(census.candidates(start.addMSecs(14000), all, noPrefixes), (std::vector<qint64>{700, 703}));
}

}  // namespace
}  // namespace tarvel
