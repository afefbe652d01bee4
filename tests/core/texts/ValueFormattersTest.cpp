/*
 * Pins the exact text of the percent and byte-count formatters at ordinary values, rounding ties
 * and range limits. Each test walks a table of inputs and expected strings. The input is streamed
 * into the failure message, so a failing row can be found.
 */
#include "app/core/texts/ValueFormatters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarvel {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(ValueFormatters, PercentRoundsHalvesAwayFromZeroAndShowsDashOutsideItsDomain)
{
    // The last rows bracket the limit: 9.2e16 becomes 9.2e18, just under the signed 64-bit maximum
    // of about 9.22e18, and still prints, while 1e17 becomes a dash.
    const struct {
        double fraction;
        const char* expected;
    } cases[] = {
        {0, "0%"},        {1, "100%"},      {0.005, "1%"},   {-0.004, "0%"},  {1.234, "123%"},
        {-0.005, "-1%"},  {0.0049, "0%"},   {-1, "-100%"},   {2.5, "250%"},
        {nan, "\u2014"},  {inf, "\u2014"},  {-inf, "\u2014"},
        {1e17, "\u2014"},  // 10^19 %: beyond 64 bits
        {-1e17, "\u2014"},
        {9.2e16, "9200000000000000000%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatPercent(c.fraction), QString::fromUtf8(c.expected)) << c.fraction;
}

TEST(ValueFormatters, ByteCountUsesPowersOf1024WithTwoDecimalsUpToTerabytes)
{
    // The largest quint64 is just under 2^64 bytes; divided by 2^40 that rounds to 16777216.00,
    // since no unit follows TB.
    const struct {
        quint64 bytes;
        const char* expected;
    } cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1152, "1.12 KB"},  // 1.125 exactly: a tie rounds to the even digit, as printf does
        {1664, "1.62 KB"},  // 1.625
        {1408, "1.38 KB"},  // 1.375
        {1024ull * 1024 - 1, "1024.00 KB"},  // 1023.999 KB rounds up but stays in KB
        {1024ull * 1024, "1.00 MB"},
        {3ull << 30, "3.00 GB"},
        {1ull << 40, "1.00 TB"},
        {2000ull << 40, "2000.00 TB"},
        {std::numeric_limits<quint64>::max(), "16777216.00 TB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatByteCount(c.bytes), QString::fromUtf8(c.expected)) << c.bytes;
}

}  // namespace
}  // namespace tarvel
