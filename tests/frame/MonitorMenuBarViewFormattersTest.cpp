#include "app/frame/tray/MonitorMenuBarViewFormatters.h"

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

TEST(MonitorMenuBarViewFormatters, MemoryPairSpeaksTheSameGigabytesAsTheSwapBesideIt)
{
    const QString dashText = QString::fromUtf8(dash);
    const struct {
        quint64 used;
        quint64 total;
        const char* text;
    } cases[] = {
        {0, 0, "\u2014 / \u2014"},
        {0, 16ull << 30, "\u2014 / 17.2 GB"},
        {12ull << 30, 32ull << 30, "12.9 GB / 34.4 GB"},  // 2^30 bytes are 1.07 GB, not 1.0
        {1'500'000'000, 64'000'000'000, "1.5 GB / 64.0 GB"},
        {900'000'000, 999, "900.0 MB / 999 B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Popover::formatMemoryPair(c.used, c.total), QString::fromUtf8(c.text)) << c.used;
    // A memory side and the swap figure of the same count read alike.
    for (const quint64 bytes : {quint64(1) << 30, quint64(1'500'000'000), quint64(750) << 20}) {
        const QString pair = Popover::formatMemoryPair(bytes, bytes);
        EXPECT_EQ(pair, Popover::formatBytes(bytes) + QStringLiteral(" / ") + Popover::formatBytes(bytes));
        EXPECT_FALSE(pair.contains(dashText));
    }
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
