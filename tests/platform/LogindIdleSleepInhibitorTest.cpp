#include "platform/linux/LogindIdleSleepInhibitor.h"

#include "tests/support/FileFaults.h"
#include "tests/support/LogindStandIn.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using test::LogindStandIn;

TEST(LogindIdleSleepInhibitor, HoldsOneIdleLockWhileTheTokenLives)
{
    SKIP_WITHOUT_STAND_IN();
    LogindStandIn logind;
    ASSERT_TRUE(logind.running());
    LogindIdleSleepInhibitor inhibitor(logind.connection());

    auto activity = inhibitor.begin(QStringLiteral("keep watching the machines"));
    ASSERT_TRUE(activity);
    // begin() returns before logind has answered, so the lock is waited for rather than expected
    // at once.
    ASSERT_TRUE(test::spinUntil([&] { return logind.inhibitors().size() == 1; }));
    // logind forgets a lock only once every copy of its descriptor is closed, so the lock
    // lasting shows the token holds the descriptor.
    test::spin(300ms);
    const auto locks = logind.inhibitors();
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].what, QStringLiteral("idle"));
    EXPECT_EQ(locks[0].who, QStringLiteral("Tarvel Monitor"));
    EXPECT_EQ(locks[0].why, QStringLiteral("keep watching the machines"));
    EXPECT_EQ(locks[0].mode, QStringLiteral("block"));

    activity.reset();
    EXPECT_TRUE(test::spinUntil([&] { return logind.inhibitors().empty(); })) << "the lock outlived its token";
}

TEST(LogindIdleSleepInhibitor, ATokenGoneBeforeTheAnswerLeavesNoLock)
{
    SKIP_WITHOUT_STAND_IN();
    LogindStandIn logind;
    ASSERT_TRUE(logind.running());
    LogindIdleSleepInhibitor inhibitor(logind.connection());

    // The returned token is a temporary that dies at the end of the statement, so the answer with
    // the descriptor comes when nobody wants it any more.
    for (int i = 0; i < 3; ++i)
        inhibitor.begin(QStringLiteral("brief"));  // dropped at once
    // The calls are waited for first: before they arrive the list of locks is empty as well, and
    // the next check would pass without showing anything.
    ASSERT_TRUE(test::spinUntil([&] { return logind.inhibitCalls() == 3; })) << "logind never saw the calls";
    EXPECT_TRUE(test::spinUntil([&] { return logind.inhibitors().empty(); }))
        << logind.inhibitors().size() << " answers kept their descriptors";
}

TEST(LogindIdleSleepInhibitor, WithoutLogindHoldsNothing)
{
    SKIP_WITHOUT_STAND_IN();
    LogindStandIn busOnly(false);
    ASSERT_TRUE(busOnly.connection().isConnected());
    LogindIdleSleepInhibitor noLogind(busOnly.connection());
    test::LoggedWarnings said("com.vesk.Tarvel-Monitor.SleepPrevention", QtInfoMsg);
    auto activity = noLogind.begin(QStringLiteral("nobody answers"));
    EXPECT_TRUE(activity);
    // The error answer arrives and is said, and nothing is held.
    ASSERT_TRUE(test::spinUntil([&] { return !said.lines().isEmpty(); }));
    EXPECT_TRUE(said.lines().first().startsWith(u"cannot keep the system from idle sleep:"))
        << said.lines().join(u'\n').toStdString();
    activity.reset();

    // No socket exists at this path, so the connection is never established; begin() must cope
    // with that as well.
    LogindIdleSleepInhibitor noBus(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tarvel-bus"), QStringLiteral("no-bus")));
    EXPECT_TRUE(noBus.begin(QStringLiteral("no bus at all")));
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

}  // namespace
}  // namespace tarvel
