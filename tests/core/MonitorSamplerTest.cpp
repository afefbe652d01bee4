/*
 * Feeds the sampler hand-set processor, network and disk counters and checks the rates and health
 * it derives. A rate needs two readings: the rate tests call read() once for a baseline, change
 * the counters, and read again to get the change over the time between. The test and the sampler
 * share one metrics object, so a change made by the test shows in the next reading. The fixture's
 * clock moves only inside read().
 */
#include "app/core/MonitorSampler.h"
#include "tests/support/FakeSystem.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tarvel;
using namespace tarvel::test;

namespace {

constexpr quint64 GiB = 1ull << 30;

class MonitorSamplerTest : public ::testing::Test {
protected:
    // Reads the counters `seconds` after the last reading.
    MonitorSampler::CounterRates read(double seconds = 2)
    {
        now = now.addMSecs(qint64(seconds * 1000));
        return sampler.readCounters(now);
    }

    std::shared_ptr<FakeSystemMetrics> metrics = std::make_shared<FakeSystemMetrics>();
    FakeHostInfo host;
    // Takes metrics and host, so it has to be declared after them.
    MonitorSampler sampler{metrics, host};
    QDateTime now{QDate(2026, 5, 1), QTime(9, 0), QTimeZone::utc()};
};

TEST_F(MonitorSamplerTest, NicedProcessorTimeCountsAsBusy)
{
    // The baseline. After it, 300 niced and 100 idle ticks give 300 / 400 = 0.75 busy.
    read();
    (*metrics->processors)[0].nice += 300;
    (*metrics->processors)[0].idle += 100;
    EXPECT_DOUBLE_EQ(read().cpuUsage, 0.75);

    (*metrics->processors)[0].nice += 400;  // nothing but niced work
    EXPECT_DOUBLE_EQ(read().cpuUsage, 1.0);
}

TEST_F(MonitorSamplerTest, ACounterThatWentDownGivesNoRateForThatPassOnly)
{
    read();
    metrics->addBytes(4000, 2000);
    // Over two seconds, 4000 bytes received and 2000 sent make 2000 and 1000 a second.
    MonitorSampler::CounterRates rates = read(2);
    EXPECT_DOUBLE_EQ(rates.network.download, 2000);
    EXPECT_DOUBLE_EQ(rates.network.upload, 1000);

    // The interface was recreated: its sent counter starts again from a small value.
    (*metrics->interfaces)[1].sentBytes = 10;
    metrics->addBytes(600, 0);
    rates = read(2);
    EXPECT_DOUBLE_EQ(rates.network.upload, 0);
    EXPECT_DOUBLE_EQ(rates.network.download, 300) << "the other counter keeps its rate";

    metrics->addBytes(0, 810);
    // The pass with the drop has stored the small value as its new baseline, so 810 bytes over two
    // seconds give 405.
    rates = read(2);
    EXPECT_DOUBLE_EQ(rates.network.upload, 405) << "the next pass measures from the new counter";
}

TEST_F(MonitorSamplerTest, AFailedReadStartsTheRatesOver)
{
    read();
    // An empty optional stands for a reading that failed.
    metrics->processors.reset();
    metrics->interfaces.reset();
    const MonitorSampler::CounterRates failed = read();
    EXPECT_FALSE(failed.cpuSampleAvailable);
    // These totals are not zero, so the zeros expected below show that the first good reading only
    // sets a baseline and is not counted as traffic or load.
    metrics->processors = std::vector<ProcessorTicks>{{100, 50, 800, 50}};
    metrics->interfaces = std::vector<InterfaceCounters>{{QStringLiteral("eth0"), false, 5000, 5000}};
    const MonitorSampler::CounterRates first = read();
    EXPECT_TRUE(first.cpuSampleAvailable);
    EXPECT_EQ(first.cpuUsage, 0) << "no earlier reading to compare with";
    EXPECT_EQ(first.network.download, 0);
}

TEST_F(MonitorSamplerTest, StorageAtExactlyNinetyPercentIsAResourceWarning)
{
    metrics->fileSystem = FileSystemCapacity{1000 * GiB, 100 * GiB};
    LocalMonitorSnapshot s = sampler.measure(now, read(), {});
    EXPECT_EQ(s.storageUsedBytes, 900 * GiB);
    EXPECT_EQ(s.storageFraction(), 0.9);
    EXPECT_EQ(s.resourceHealth(), LocalMonitorHealth::warning);

    // One more free byte puts the used share just under 0.9. As the other inputs are unchanged,
    // the warning above came from storage alone.
    metrics->fileSystem = FileSystemCapacity{1000 * GiB, 100 * GiB + 1};
    s = sampler.measure(now, read(), {});
    EXPECT_EQ(s.resourceHealth(), LocalMonitorHealth::normal) << "one byte below 90 %";
}

}  // namespace
