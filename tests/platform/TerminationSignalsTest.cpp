/*
 * Checks how a watcher turns termination signals into a Qt signal and when it gives back the
 * handling it replaced. The tests raise real signals in the test process itself, so each first
 * sets the dispositions it depends on. The fixture saves those of the three watched signals before
 * a test and restores them afterwards.
 */
#include "platform/linux/TerminationSignals.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

namespace tarvel {
namespace {

using Handler = void (*)(int);

// With a null new action, sigaction() changes nothing and reports the present handler.
Handler currentHandler(int number)
{
    struct sigaction action {};
    ::sigaction(number, nullptr, &action);
    return action.sa_handler;
}

// Each test leaves the dispositions as it found them: the test program's own handlers matter
// to the sanitizers.
class TerminationSignalsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::application();
        for (int i = 0; i < 3; ++i)
            ::sigaction(watched[i], nullptr, &saved[i]);
    }
    void TearDown() override
    {
        for (int i = 0; i < 3; ++i)
            ::sigaction(watched[i], &saved[i], nullptr);
    }

    static constexpr int watched[3] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction saved[3] {};
};

TEST_F(TerminationSignalsTest, ASignalArrivesInTheEventLoopOnceAndThenHasItsEarlierEffectAgain)
{
    // Sets a known starting point, so that the earlier effect to come back is the default one.
    std::signal(SIGTERM, SIG_DFL);
    TerminationSignals watcher;
    ASSERT_TRUE(watcher.isWatching());
    std::vector<int> received;
    QObject::connect(&watcher, &TerminationSignals::received, [&](int number) { received.push_back(number); });

    // Without the watcher's handler this would end the test program, hence the check of
    // isWatching() before it.
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(test::spinUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<int>{SIGTERM});
    // The default is back after one signal, so a second SIGTERM would end the program even if its
    // event loop hung.
    EXPECT_EQ(currentHandler(SIGTERM), SIG_DFL);
}

TEST_F(TerminationSignalsTest, ASignalTheProgramWasStartedWithIgnoredStaysIgnored)
{
    // As under nohup: closing the terminal must not end the program.
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGTERM, SIG_DFL);
    {
        // The inner scope destroys the watcher, so the checks after it see what its end leaves
        // behind.
        TerminationSignals watcher;
        ASSERT_TRUE(watcher.isWatching());
        bool received = false;
        QObject::connect(&watcher, &TerminationSignals::received, [&] { received = true; });
        EXPECT_EQ(currentHandler(SIGHUP), SIG_IGN);
        EXPECT_NE(currentHandler(SIGTERM), SIG_DFL);

        ASSERT_EQ(::raise(SIGHUP), 0);
        // Lets everything pending in the event loop run, so a signal that was passed on after all
        // would have been counted.
        EXPECT_TRUE(test::settle());
        EXPECT_FALSE(received);
    }
    EXPECT_EQ(currentHandler(SIGHUP), SIG_IGN);
    EXPECT_EQ(currentHandler(SIGTERM), SIG_DFL);
}

}  // namespace
}  // namespace tarvel
