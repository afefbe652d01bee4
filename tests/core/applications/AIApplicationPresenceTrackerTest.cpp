/*
 * Checks which running applications count as watched ones and which found, started and stopped
 * changes follow from a series of observations. The tracker keeps the last known state under each
 * key and compares the next observation with it, so the order of calls within a test is part of
 * the case. recordAll takes a list of desktop applications and a Claude Code sample; either may be
 * absent, which means unknown and not stopped. The last two tests hold the tracker's keys against
 * the ids and names by which applications are recognised elsewhere.
 */
#include "app/core/applications/AIApplicationMatching.h"
#include "app/core/applications/AIApplicationPresenceTracker.h"
#include "platform/WatchedAIApplications.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

using Kind = AIApplicationPresenceChange::Kind;

TEST(AIApplicationMatching, ByIdentifierOrElseByNameAndNeverByAnEmptyText)
{
    // A watched list holding an empty text must not claim every application without an id
    // or a name: on this desktop most processes have neither.
    const QSet<QString> ids{QStringLiteral("com.example.app"), QString()};
    const QSet<QString> names{QStringLiteral("Example"), QString()};
    // Either mark is enough: a listed name counts even beside an identifier that is not listed.
    // Both are compared with exact case.
    const struct {
        const char* what;
        RunningApplication application;
        bool expected;
    } cases[] = {
        {"identifier", {QStringLiteral("com.example.app"), QStringLiteral("Other"), 1, {}}, true},
        {"name, identifier not listed", {QStringLiteral("org.other"), QStringLiteral("Example"), 2, {}}, true},
        {"name without identifier", {QString(), QStringLiteral("Example"), 3, {}}, true},
        {"identifier without name", {QStringLiteral("com.example.app"), QString(), 4, {}}, true},
        {"neither", {QString(), QString(), 5, {}}, false},
        {"case differs", {QStringLiteral("COM.example.app"), QStringLiteral("example"), 6, {}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchesWatchedApplication(c.application, ids, names), c.expected) << c.what;
        // The catalog keeps its lists as QStringList: the same rule over them.
        EXPECT_EQ(matchesWatchedApplication(c.application, QStringList(ids.begin(), ids.end()),
                                            QStringList(names.begin(), names.end())),
                  c.expected)
            << c.what;
    }
}

TEST(AIApplicationPresenceTracker, StateRule)
{
    AIApplicationPresenceTracker tracker;
    const QString key = QStringLiteral("Gemini");
    // One text fills the first three arguments, so a change is expected as the kind followed by
    // that text twice.
    const auto record = [&](bool running, bool available) {
        return tracker.record(key, key, key, running, available);
    };
    EXPECT_FALSE(record(true, false)) << "unavailable: nothing happens";
    // No state is held yet, which differs from a held false: an observation marked unavailable
    // must not be stored.
    EXPECT_FALSE(tracker.lastRunning(key));
    EXPECT_EQ(record(true, true), (AIApplicationPresenceChange{Kind::found, key, key}));
    EXPECT_FALSE(record(true, true));
    EXPECT_FALSE(record(false, false)) << "unavailable keeps the state";
    EXPECT_EQ(record(false, true), (AIApplicationPresenceChange{Kind::stopped, key, key}));
    // This is started and not found, because the tracker already knows the application as stopped.
    EXPECT_EQ(record(true, true), (AIApplicationPresenceChange{Kind::started, key, key}));

    tracker.reset();
    EXPECT_FALSE(record(false, true)) << "first seen stopped: stored silently";
    // Compares with a held false: the silent first observation was stored. That is why the next
    // line gives started and not found.
    EXPECT_EQ(tracker.lastRunning(key), false);
    EXPECT_EQ(record(true, true), (AIApplicationPresenceChange{Kind::started, key, key}));
}

TEST(AIApplicationPresenceTracker, ClaudeCodeCountsAsStoppedWhileTheDesktopApplicationRuns)
{
    AIApplicationPresenceTracker tracker;
    const QString claudeCode = QStringLiteral("Claude Code");
    AIProcessMonitorSnapshot claude;
    claude.isRunning = true;
    claude.isAvailable = true;
    const RunningApplication desktop{QStringLiteral("com.anthropic.claudefordesktop"), QStringLiteral("Claude"), 7, {}};

    // Without the desktop's list only Claude Code has a known state.
    auto changes = tracker.recordAll(std::nullopt, claude);
    EXPECT_EQ(changes, (std::vector{AIApplicationPresenceChange{Kind::found, claudeCode, claudeCode}}));
    // Claude has no state at all here; had the missing list been taken as stopped, the next step
    // would report started instead of found.
    EXPECT_FALSE(tracker.lastRunning(QStringLiteral("Claude")));

    // The sample still says that Claude Code is running, but the desktop application is now in the
    // list and takes precedence, so Claude Code is reported as stopped. The vectors are compared
    // in order: the desktop's change comes first.
    changes = tracker.recordAll(std::vector{desktop}, claude);
    const QString name = QStringLiteral("Claude");
    EXPECT_EQ(changes, (std::vector{AIApplicationPresenceChange{Kind::found, name, name},
                                    AIApplicationPresenceChange{Kind::stopped, claudeCode, claudeCode}}));

    // An empty list is a real answer, nothing is running, so Claude stops. The absent sample says
    // nothing about Claude Code, which stays stopped even though the desktop application has gone.
    changes = tracker.recordAll(std::vector<RunningApplication>{}, std::nullopt);
    EXPECT_EQ(changes, (std::vector{AIApplicationPresenceChange{Kind::stopped, name, name}}))
        << "a failed sampling request leaves Claude Code where it was";
    EXPECT_EQ(tracker.lastRunning(claudeCode), false);
}

}  // namespace

namespace {

// The desktop-file ids these applications install under on Linux, with names neither list
// knows: the running-models list gives them rows, so their presence must be seen too.
TEST(AIApplicationPresenceTracker, KnowsTheLinuxDesktopIdsTheRunningModelsListKnows)
{
    const struct {
        const char* id;
        const char* name;
        const char* presence;
    } cases[] = {
        {"cursor", "Cursor Editor", "Cursor"},
        {"antigravity", "Google Antigravity", "Antigravity"},
    };
    for (const auto& c : cases) {
        // A new tracker for each row has no earlier state, so the first sighting must be reported
        // as found.
        AIApplicationPresenceTracker tracker;
        const std::vector<RunningApplication> running{
            {QString::fromUtf8(c.id), QString::fromUtf8(c.name), 42, {}}};
        const std::vector<AIApplicationPresenceChange> changes = tracker.recordAll(running, std::nullopt);
        const QString key = QString::fromUtf8(c.presence);
        EXPECT_EQ(tracker.lastRunning(key), true) << c.id;
        // Searches for the one change instead of comparing the whole list, so further changes
        // would not fail the test.
        EXPECT_NE(std::find(changes.begin(), changes.end(), AIApplicationPresenceChange{Kind::found, key, key}),
                  changes.end())
            << c.id;
    }
}

}  // namespace

namespace {

// Whatever id or name marks an application for the running-models list also marks the
// presence entry it counts for, on either system.
TEST(AIApplicationPresenceTracker, EveryIdAndNameOfAWatchedApplicationMarksItsPresence)
{
    for (const WatchedAIApplication& application : WatchedAIApplications::all()) {
        // An application without a presence key has no tracker entry that could be checked.
        if (application.presenceKey.isEmpty())
            continue;
        // Each probe carries a single known mark: a listed id with an unlisted name, or a listed
        // name with an unlisted id. A mark that the tracker does not know therefore cannot be
        // covered by the other one.
        std::vector<RunningApplication> shown;
        for (const QString& id : application.desktopIds())
            shown.push_back({id, QStringLiteral("Unlisted Name"), 7, {}});
        for (const QString& name : application.applicationNames)
            shown.push_back({QStringLiteral("org.example.unlisted"), name, 8, {}});
        for (const RunningApplication& one : shown) {
            // Starting empty, the state read below rests on this one probe.
            AIApplicationPresenceTracker tracker;
            tracker.recordAll(std::vector<RunningApplication>{one}, std::nullopt);
            EXPECT_EQ(tracker.lastRunning(application.presenceKey), true)
                << application.key.toStdString() << ": " << one.bundleIdentifier.toStdString() << " / "
                << one.localizedName.toStdString();
        }
    }
}

}  // namespace
