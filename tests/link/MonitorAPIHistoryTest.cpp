/*
 * Runs a monitor through one change in swap use, then checks that the history built from it holds
 * two samples and two events, and that its JSON form decodes back to an equal value.
 */
#include "app/link/MonitorAPI.h"
#include "tests/support/LocalMonitorFixture.h"

using namespace tarvel;
using namespace tarvel::test;

namespace {

using MonitorAPIHistoryTest = LocalMonitorFixture;

TEST_F(MonitorAPIHistoryTest, TheHistoryBodyCarriesTheStoredWindow)
{
    metrics->swap = SwapUsage{1 << 20, 0};
    auto monitor = makeMonitor();
    monitor->start();
    // Swap goes from 0 to 4096 bytes while the monitor runs, so the second sample carries 4096 and
    // a WARN event joins the earlier INFO one.
    metrics->swap = SwapUsage{1 << 20, 4096};
    pass(*monitor, 60);
    monitor->stop();

    const MonitorAPIHistoryResponse response = historyResponse(*monitor);
    EXPECT_EQ(response.schemaVersion, 1);
    EXPECT_EQ(response.dayKey, "2026-05-01-00");
    EXPECT_FALSE(response.recovered);
    ASSERT_EQ(response.samples.size(), 2u);
    EXPECT_EQ(response.samples[1].swapUsedBytes, 4096u);
    EXPECT_EQ(response.samples[1].timestamp, clock.now());
    EXPECT_EQ(response.samples[0].chatGPT.name, "Codex (Service)");
    EXPECT_EQ(response.samples[0].ollama.name, "Ollama");
    ASSERT_EQ(response.events.size(), 2u);
    EXPECT_EQ(response.events[0].level, "WARN");  // the swap, newest first
    EXPECT_EQ(response.events[1].level, "INFO");
    EXPECT_EQ(response.events[0].id, monitor->events()[0].id);

    const Json body = parseJsonBody(encodeBody(response).value());
    EXPECT_FALSE(body["events"][0].contains("timestamp"));
    // Sample times travel as ISO text, unlike events, whose bodies carry no time field.
    EXPECT_EQ(body["samples"][0]["timestamp"], isoDateText(response.samples[0].timestamp).toStdString());
    EXPECT_EQ(decodeBody<MonitorAPIHistoryResponse>(*encodeBody(response)), response);
}

}  // namespace
