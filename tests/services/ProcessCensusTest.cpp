#include "services/common/ProcessCensus.h"

#include "platform/linux/LinuxProcessTable.h"
#include "tests/services/ProcessTableFixture.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace tarvel {
namespace {

using test::FakeProcess;

QByteArray arguments(const char* first)
{
    return QByteArray(first) + '\0';
}

const QDateTime start(QDate(2026, 6, 1), QTime(9, 0), QTimeZone::utc());

TEST(ProcessCensus, ACutNameMatchesANameOrPrefixItCouldBeTheStartOf)
{
    const QStringList none;
    const struct {
        const char* shortName;
        bool cut;
        QStringList names;
        QStringList prefixes;
        bool expected;
    } cases[] = {
        {"claude", false, {QStringLiteral("claude")}, none, true},
        {"claud", false, {QStringLiteral("claude")}, none, false},
        {"claude helper (", true, {QStringLiteral("claude helper (renderer)")}, none, true},
        {"claude helper (", false, {QStringLiteral("claude helper (renderer)")}, none, false},
        {"cursor-server", false, none, {QStringLiteral("cursor")}, true},
        // The kernel keeps 15 bytes: a longer prefix is met by a cut name it begins with.
        {"antigravity hel", true, none, {QStringLiteral("antigravity helper")}, true},
        {"antigravity hel", false, none, {QStringLiteral("antigravity helper")}, false},
        {"antigravity hex", true, none, {QStringLiteral("antigravity helper")}, false},
        {"kworker/u16:3-e", true, {QStringLiteral("claude")}, {QStringLiteral("cursor")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shortName);
        EXPECT_EQ(ProcessCensus::mayBeNamed(QString::fromLatin1(c.shortName), c.cut, c.names, c.prefixes), c.expected);
    }
}

TEST(ProcessCensus, WhatWasReadOfAProcessIsKeptOnlyWhileTheSameProcessKeepsItsName)
{
    test::ProcessTree tree;
    tree.write({700, "claude", arguments("/snap/claude/1/claude"), 0, 10, 100});
    tree.file(QStringLiteral("proc/700/environ"), arguments("SNAP_VERSION=1.0"));
    LinuxProcessTable table(tree.root());
    ProcessCensus census(table, 5);
    const auto all = [](const QString&, bool) { return true; };

    ASSERT_EQ(census.candidates(start, all), std::vector<qint64>{700});
    EXPECT_EQ(census.applicationVersion(700), QStringLiteral("1.0"));

    const struct {
        const char* change;
        FakeProcess process;
        const char* expected;
    } cases[] = {
        {"the same process", {700, "claude", arguments("/snap/claude/1/claude"), 0, 10, 100}, "1.0"},
        {"a new process under the same id and short name", {700, "claude", arguments("/snap/claude/2/claude"), 0, 10, 900}, "3.0"},
        {"the same process renamed by an exec", {700, "claude-code", arguments("/snap/claude/2/claude"), 0, 10, 900}, "4.0"},
    };
    QDateTime now = start;
    int version = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        tree.write(c.process);
        tree.file(QStringLiteral("proc/700/environ"), arguments(QStringLiteral("SNAP_VERSION=%1.0").arg(version++).toLatin1().constData()));
        now = now.addSecs(5);
        ASSERT_EQ(census.candidates(now, all), std::vector<qint64>{700});
        EXPECT_EQ(census.applicationVersion(700), QString::fromLatin1(c.expected));
    }
}

TEST(ProcessCensus, AListingServesFiveSecondsAndAClockSetBackListsAnew)
{
    test::ProcessTree tree;
    tree.write({700, "claude", arguments("claude"), 0, 10});
    LinuxProcessTable table(tree.root());
    ProcessCensus census(table, 5);
    const auto all = [](const QString&, bool) { return true; };
    ASSERT_EQ(census.candidates(start, all), std::vector<qint64>{700});

    tree.write({701, "cursor", arguments("cursor"), 0, 10});
    EXPECT_EQ(census.candidates(start.addMSecs(4999), all), std::vector<qint64>{700});
    EXPECT_EQ(census.candidates(start.addMSecs(5000), all), (std::vector<qint64>{700, 701}));

    // An age that cannot be told is not trusted: a second back lists again.
    tree.write({702, "grok", arguments("grok"), 0, 10});
    EXPECT_EQ(census.candidates(start.addMSecs(4000), all), (std::vector<qint64>{700, 701, 702}));
}

}  // namespace
}  // namespace tarvel
