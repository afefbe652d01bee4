#include "platform/linux/LinuxProcessUsage.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tarvel {
namespace {

using test::fixture;

TEST(LinuxProcessUsage, ReadsCpuTimeAfterTheLastParenthesisAndResidentSize)
{
    LinuxProcessUsage usage(fixture("proc-usage"), 100);
    // The command name "cursor) helper" holds a parenthesis of its own; utime 250 + stime 50
    // ticks at 100 per second are 3 s.
    const auto reading = usage.read(4242);
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->cpuTime, 3'000'000'000ull);
    EXPECT_EQ(reading->residentBytes, 204800ull * 1024);

    // Other tick rates convert exactly too (250 + 50 ticks at 1000 per second).
    EXPECT_EQ(LinuxProcessUsage(fixture("proc-usage"), 1000).read(4242)->cpuTime, 300'000'000ull);
}

TEST(LinuxProcessUsage, ProcessesThatCannotBeReadGiveNothing)
{
    LinuxProcessUsage usage(fixture("proc-usage"), 100);
    const struct {
        qint64 pid;
        const char* why;
    } cases[] = {
        {4243, "a zombie has no VmRSS line"},
        {4244, "stat without its closing parenthesis"},
        {4245, "stat cut off before stime"},
        {4299, "no such process"},
        {0, "no process identifier"},
        {-1, "a negative process identifier"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(usage.read(c.pid).has_value()) << c.why;
}

TEST(LinuxProcessUsage, ReadsThisProcess)
{
    LinuxProcessUsage usage;
    const auto reading = usage.read(::getpid());
    ASSERT_TRUE(reading.has_value());
    EXPECT_GT(reading->residentBytes, 0u);
}

}  // namespace
}  // namespace tarvel
