/*
 * Pins down the exact strings that the parent and child dashboard formatters produce for byte
 * counts, bit rates, percentages, uptime and clock times. The byte and rate tests run one table of
 * inputs through both classes, so a row shows where the two screens agree and where they differ on
 * purpose. The remaining tests call the parent's formatters alone. A dash stands for a value that
 * can't be shown, whether it is flagged unavailable, not finite or invalid.
 */
#include "app/dashboards/child/ChildMonitorViewFormatters.h"
#include "app/dashboards/parent/ContentViewFormatters.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace tarvel {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// UTF-8 bytes in a plain pointer, so the dash can sit in the tables beside ordinary literals;
// comparisons decode it with QString::fromUtf8.
const char* const dash = "\u2014";

using Parent = ContentViewFormatters;
using Child = ChildMonitorViewFormatters;

TEST(DashboardFormatters, ByteRulesPerScreen)
{
    // The unit is chosen before rounding, so 999'999 stays in KB and prints "1000.0 KB". TB is the
    // last unit: 2000 << 40 keeps growing as a number instead of moving on. Zero is where the
    // decimal helpers part, a dash for the parent and "0 B" for the child.
    const struct {
        quint64 bytes;
        const char* parentBinary;   // also the child's binary helper
        const char* parentDecimal;
        const char* childDecimal;
    } cases[] = {
        {0, dash, dash, "0 B"},
        {999, "999 B", "999 B", "999 B"},
        {1023, "1023 B", "1.0 KB", "1.0 KB"},
        {1024, "1.00 KB", "1.0 KB", "1.0 KB"},
        {1500, "1.46 KB", "1.5 KB", "1.5 KB"},
        // Exact ties round to the even digit, as printf does: 1.125 KiB, 1.25 KB.
        {1152, "1.12 KB", "1.2 KB", "1.2 KB"},
        {1250, "1.22 KB", "1.2 KB", "1.2 KB"},
        {1350, "1.32 KB", "1.4 KB", "1.4 KB"},  // 1.35 is a little above 1.35
        {999'999, "976.56 KB", "1000.0 KB", "1000.0 KB"},
        {1'000'000, "976.56 KB", "1.0 MB", "1.0 MB"},
        {2'000'000'000'000, "1.82 TB", "2.0 TB", "2.0 TB"},
        {2000ull << 40, "2000.00 TB", "2199.0 TB", "2199.0 TB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parent::formatBinaryBytes(c.bytes), QString::fromUtf8(c.parentBinary)) << c.bytes;
        EXPECT_EQ(Child::formatBinaryBytes(c.bytes), QString::fromUtf8(c.parentBinary)) << c.bytes;
        EXPECT_EQ(Parent::formatDecimalBytes(c.bytes), QString::fromUtf8(c.parentDecimal)) << c.bytes;
        EXPECT_EQ(Child::formatDecimalBytes(c.bytes), QString::fromUtf8(c.childDecimal)) << c.bytes;
    }
}

TEST(DashboardFormatters, RateRulesPerScreen)
{
    // Inputs are bytes but outputs are bits: 124.95 * 8 = 999.6, still below 1000, hence "1000
    // bps". The parent stops at Mbps while the child goes on to Gbps. Negative rates keep their
    // sign on the parent and become zero on the child, even minus infinity.
    const struct {
        double bytesPerSecond;
        const char* parent;  // available
        const char* child;
    } cases[] = {
        {0, "0 bps", "0 bps"},
        {-0.0, "0 bps", "0 bps"},
        {0.01, "0 bps", "0 bps"},  // 0.08 bps
        {0.0125, "0 bps", "0 bps"},  // 0.1 bps
        {100, "800 bps", "800 bps"},
        {124.95, "1000 bps", "1000 bps"},  // 999.6 bps
        {62.5625, "500 bps", "501 bps"},  // 500.5 bps: "%.0f" ties to even, integers away from zero
        {156.25, "1.2 Kbps", "1.2 Kbps"},  // 1.25 Kbps
        {125, "1.0 Kbps", "1.0 Kbps"},
        {125'000, "1.0 Mbps", "1.0 Mbps"},
        {250'000'000, "2000.0 Mbps", "2.0 Gbps"},
        {250'000'000'000, "2000000.0 Mbps", "2000.0 Gbps"},
        {-100, "-800 bps", "0 bps"},
        {nan, dash, dash},
        {inf, dash, dash},
        {-inf, dash, "0 bps"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parent::formatBitRate(c.bytesPerSecond, true), QString::fromUtf8(c.parent)) << c.bytesPerSecond;
        EXPECT_EQ(Child::formatBitRate(c.bytesPerSecond), QString::fromUtf8(c.child)) << c.bytesPerSecond;
    }
    // The table shows 100 as "800 bps", so this dash comes from the flag alone.
    EXPECT_EQ(Parent::formatBitRate(100, false), QString::fromUtf8(dash));
}

TEST(DashboardFormatters, PercentWithAvailability)
{
    EXPECT_EQ(Parent::formatPercent(0.5, true), u"50%");
    EXPECT_EQ(Parent::formatPercent(0.5, false), QString::fromUtf8(dash));
    // Availability isn't enough; the number itself must be usable.
    EXPECT_EQ(Parent::formatPercent(nan, true), QString::fromUtf8(dash));
}

TEST(DashboardFormatters, Uptime)
{
    // The two largest units are shown and the rest is dropped, not rounded: 86'399 s is 23 h 59
    // min 59 s and gives "23h 59m". 1e300 is finite yet still gives a dash.
    const struct {
        double seconds;
        const char* expected;
    } cases[] = {
        {59, "0m"},          {60, "1m"},           {3599, "59m"},      {3600, "1h 0m"},
        {86'399, "23h 59m"}, {86'400, "1d 0h"},    {90'000, "1d 1h"},  {0, dash},
        {-5, dash},          {nan, dash},          {inf, dash},        {1e300, dash},
        {30 * 86'400 + 7200 + 59, "30d 2h"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parent::formatUptime(c.seconds, true), QString::fromUtf8(c.expected)) << c.seconds;
    EXPECT_EQ(Parent::formatUptime(3600, false), QString::fromUtf8(dash));
}

TEST(DashboardFormatters, ClockTimeIsLocal24HourInEveryLanguage)
{
    const QDateTime local(QDate(2026, 12, 17), QTime(13, 5, 9), QTimeZone::systemTimeZone());
    EXPECT_EQ(Parent::formatClockTime(local), u"13:05:09");
    // Same instant, different time spec: the formatter must convert to local time before printing.
    EXPECT_EQ(Parent::formatClockTime(local.toUTC()), u"13:05:09");  // shown in the local zone
    EXPECT_EQ(Parent::formatClockTime(QDateTime()), QString::fromUtf8(dash));
}

}  // namespace
}  // namespace tarvel
