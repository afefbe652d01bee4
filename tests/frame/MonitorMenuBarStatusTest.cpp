/*
 * Checks how the status shown in the tray is worked out and presented. A parent is judged by its
 * own measurement, a child by its parent's last answer as long as no error is set, and the exact
 * role text decides which rule applies. Most rows go both through the function for one role and
 * through currentMenuBarStatus, so the two must agree. The last test fixes the dot's colour and
 * the word that belong to each status.
 */
#include "app/core/texts/TarvelLocalization.h"
#include "app/frame/tray/MonitorMenuBarStatus.h"
#include "platform/UserDefaults.h"
#include "tests/support/FakeSystem.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// Available, with just the pressure varied; the other fields keep their defaults.
LocalMonitorSnapshot measured(MemoryPressureState pressure)
{
    LocalMonitorSnapshot snapshot;
    snapshot.isAvailable = true;
    snapshot.memoryPressure = pressure;
    return snapshot;
}

// The metrics are marked available in each answer, so where a row expects disconnected without an
// error, the host flag alone is the cause.
MonitorAPISnapshotResponse parentAnswer(bool hostAvailable, MemoryPressureState pressure)
{
    MonitorAPISnapshotResponse snapshot;
    snapshot.host.available = hostAvailable;
    snapshot.metrics.available = true;
    snapshot.metrics.memoryPressure = pressure;
    return snapshot;
}

TEST(MonitorMenuBarStatus, ParentFollowsItsOwnMeasurement)
{
    // Critical on purpose: if the pressure were looked at before the availability, this row would
    // come out critical instead of disconnected.
    LocalMonitorSnapshot failedRead = measured(MemoryPressureState::critical);
    failedRead.isAvailable = false;
    QTemporaryDir folder;
    // Kept in a temporary folder, so neither the user's settings nor their language reach the
    // test.
    const UserDefaults defaults(folder.filePath(QStringLiteral("defaults.conf")));
    // What a parent holds until its first measurement; it has to read as disconnected, not as
    // normal.
    const LocalMonitorSnapshot placeholder =
        LocalMonitorSnapshot::placeholder(test::FakeHostInfo(), TarvelLocalization(defaults), QDateTime::currentDateTimeUtc());
    const struct {
        const char* name;
        LocalMonitorSnapshot snapshot;
        MonitorMenuBarStatus expected;
    } cases[] = {
        {"placeholder before the first measurement", placeholder,
         MonitorMenuBarStatus::disconnected},
        {"unavailable reading hides its pressure", failedRead, MonitorMenuBarStatus::disconnected},
        {"pressure normal", measured(MemoryPressureState::normal), MonitorMenuBarStatus::normal},
        {"pressure warning", measured(MemoryPressureState::warning), MonitorMenuBarStatus::warning},
        {"pressure critical", measured(MemoryPressureState::critical), MonitorMenuBarStatus::critical},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parentMenuBarStatus(c.snapshot), c.expected) << c.name;
        // The last two arguments are a child's snapshot and error; a parent gets its status
        // without them.
        EXPECT_EQ(currentMenuBarStatus(QStringLiteral("parent"), c.snapshot, std::nullopt, std::nullopt), c.expected)
            << c.name;
    }
}

TEST(MonitorMenuBarStatus, ChildFollowsItsParentOnlyWhileTheLinkIsGood)
{
    // An optional with nothing in it. The row with QString() holds a value that is empty, and
    // still has to count as an error, so the code must ask whether there is a value and not
    // whether the text is empty.
    const std::optional<QString> noError;
    const struct {
        const char* name;
        std::optional<MonitorAPISnapshotResponse> snapshot;
        std::optional<QString> error;
        MonitorMenuBarStatus expected;
    } cases[] = {
        {"not connected yet", std::nullopt, noError, MonitorMenuBarStatus::disconnected},
        {"last poll failed", parentAnswer(true, MemoryPressureState::normal), QStringLiteral("接続できません"),
         MonitorMenuBarStatus::disconnected},
        {"an empty error text is still an error", parentAnswer(true, MemoryPressureState::normal), QString(),
         MonitorMenuBarStatus::disconnected},
        {"parent's host unavailable", parentAnswer(false, MemoryPressureState::critical), noError,
         MonitorMenuBarStatus::disconnected},
        {"parent normal", parentAnswer(true, MemoryPressureState::normal), noError, MonitorMenuBarStatus::normal},
        {"parent warning", parentAnswer(true, MemoryPressureState::warning), noError, MonitorMenuBarStatus::warning},
        {"parent critical", parentAnswer(true, MemoryPressureState::critical), noError,
         MonitorMenuBarStatus::critical},
    };
    // Normal, so that it would show up as a wrong result in the rows that expect disconnected,
    // warning or critical if it leaked into a child's status.
    const LocalMonitorSnapshot ownMeasurement = measured(MemoryPressureState::normal);
    for (const auto& c : cases) {
        EXPECT_EQ(childMenuBarStatus(c.snapshot, c.error), c.expected) << c.name;
        // The child never shows its own machine, even where that one was measured.
        EXPECT_EQ(currentMenuBarStatus(QStringLiteral("child"), ownMeasurement, c.snapshot, c.error), c.expected)
            << c.name;
    }
}

TEST(MonitorMenuBarStatus, OnlyTheExactChildTextIsAChild)
{
    const LocalMonitorSnapshot own = measured(MemoryPressureState::warning);
    // The text is neither trimmed nor folded in case: "Child" and "child " with a blank follow the
    // parent's rule, as does an unknown role.
    for (const char* role : {"parent", "", "Child", "child ", "server"})
        EXPECT_EQ(currentMenuBarStatus(QString::fromUtf8(role), own, std::nullopt, std::nullopt),
                  MonitorMenuBarStatus::warning)
            << '"' << role << '"';
    // The same measurement that gave warning above is ignored here, and with no snapshot from a
    // parent the child is disconnected.
    EXPECT_EQ(currentMenuBarStatus(QStringLiteral("child"), own, std::nullopt, std::nullopt),
              MonitorMenuBarStatus::disconnected);
}

TEST(MonitorMenuBarStatus, ColoursAndWords)
{
    const struct {
        MonitorMenuBarStatus status;
        // The colour for disconnected has an alpha of 153 out of 255, which is 60 percent; the
        // others are opaque.
        QColor colour;
        // The Japanese word is at the same time the key under which the translation is looked up.
        const char* word;
        const char* english;
    } cases[] = {
        {MonitorMenuBarStatus::normal, QColor(48, 209, 88), "正常", "Normal"},
        {MonitorMenuBarStatus::warning, QColor(255, 214, 10), "注意", "Caution"},
        {MonitorMenuBarStatus::critical, QColor(255, 69, 58), "危険", "Critical"},
        {MonitorMenuBarStatus::disconnected, QColor(235, 235, 245, 153), "接続切れ", "Disconnected"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dotColor(c.status), c.colour) << c.word;
        EXPECT_EQ(statusWordKey(c.status), QString::fromUtf8(c.word));
        EXPECT_EQ(TarvelLocalization::localized(statusWordKey(c.status), TarvelLanguage::english),
                  QString::fromUtf8(c.english));
    }
    // The warning dot is the yellow, not the orange, of the system.
    EXPECT_GT(dotColor(MonitorMenuBarStatus::warning).green(), 200);
}

}  // namespace
