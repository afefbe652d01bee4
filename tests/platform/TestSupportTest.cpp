// The waits every other test relies on: they end on their condition, and a wait that cannot
// end says so instead of hanging until CTest's limit.
#include "tests/support/TestSupport.h"

#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace tarvel {
namespace {

QCoro::Task<int> answerAfter(std::chrono::milliseconds delay)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
    co_return 7;
}

TEST(TestRun, GivesTheResultOrEndsTheProgramWithAMessageAtItsDeadline)
{
    test::application();
    EXPECT_EQ(test::run(answerAfter(1ms)), 7);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(test::run(answerAfter(1h), 50ms), "test::run: the task never finished after 50 ms");
}

TEST(TestSettle, EndsOnceWhatWasPostedAndQueuedHasRun)
{
    test::application();
    // A chain of zero-time timers, each starting the next: idle only once the last has run.
    int ran = 0;
    std::function<void()> next = [&] {
        if (++ran < 100)
            QTimer::singleShot(0, next);
    };
    QTimer::singleShot(0, next);
    ASSERT_TRUE(test::settle());
    EXPECT_EQ(ran, 100);
}

}  // namespace
}  // namespace tarvel
