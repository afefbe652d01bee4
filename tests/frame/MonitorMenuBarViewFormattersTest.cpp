#include "app/frame/tray/MonitorMenuBarViewFormatters.h"
#include "app/dashboards/parent/ContentViewFormatters.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarvel {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
const char* const dash = "\u2014";

using Popover = MonitorMenuBarViewFormatters;

TEST(MonitorMenuBarViewFormatters, BytesInDecimalUnitsUpToGigabytes)
{
    const struct {
        quint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1023, "1.0 KB"},
        {1024, "1.0 KB"},
        {1500, "1.5 KB"},
        // Exact ties round to the even digit, as printf does: 1.25 KB.
        {1152, "1.2 KB"},
        {1250, "1.2 KB"},
        {1350, "1.4 KB"},  // 1.35 is a little above 1.35
        {999'999, "1000.0 KB"},
        {1'000'000, "1.0 MB"},
        {2'000'000'000'000, "2000.0 GB"},
        {2000ull << 40, "2199023.3 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Popover::formatBytes(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

// The popover's memory pair counts gigabytes of 2^30 bytes, as the dashboards do, so both
// give the same total for the same memory; the swap figure keeps the popover's own rule.
TEST(MonitorMenuBarViewFormatters, MemoryPairCountsTheDashboardsGigabytes)
{
    const struct {
        quint64 used;
        quint64 total;
        const char* text;
    } cases[] = {
        {0, 0, "\u2014 / \u2014"},
        {0, 16ull << 30, "\u2014 / 16.0 GB"},
        {12ull << 30, 32ull << 30, "12.0 GB / 32.0 GB"},
        {1'500'000'000, 64'000'000'000, "1.4 GB / 59.6 GB"},
        {900'000'000, 999, "0.8 GB / 0.0 GB"},
        {1'395'864'371, 25'275'564'032, "1.3 GB / 23.5 GB"},  // a 25.3 GB machine's "23.54 GB"
    };
    for (const auto& c : cases)
        EXPECT_EQ(Popover::formatMemoryPair(c.used, c.total), QString::fromUtf8(c.text)) << c.used;
    EXPECT_EQ(ContentViewFormatters::formatBinaryBytes(25'275'564'032), QStringLiteral("23.54 GB"));
    EXPECT_EQ(Popover::formatBytes(1ull << 30), QStringLiteral("1.1 GB"));
}

TEST(MonitorMenuBarViewFormatters, Rates)
{
    const struct {
        double bytesPerSecond;
        const char* text;
    } cases[] = {
        {0, "0 bps"},
        {-0.0, "0 bps"},
        {0.01, "0 bps"},    // 0.08 bps
        {0.0125, "0 bps"},  // 0.1 bps
        {100, "800 bps"},
        {124.95, "1000 bps"},  // 999.6 bps
        {62.5625, "501 bps"},  // 500.5 bps: whole bits round half away from zero
        {156.25, "1.2 Kbps"},  // 1.25 Kbps
        {125, "1.0 Kbps"},
        {125'000, "1.0 Mbps"},
        {250'000'000, "2.0 Gbps"},
        {250'000'000'000, "2000.0 Gbps"},
        {-100, "0 bps"},
        {nan, dash},
        {inf, dash},
        {-inf, "0 bps"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Popover::formatRate(c.bytesPerSecond), QString::fromUtf8(c.text)) << c.bytesPerSecond;
}

}  // namespace
}  // namespace tarvel
