/*
 * Turns cumulative processor and network counters into rates and builds a machine snapshot around
 * them. In each pass readCounters goes first: it reads both counters, compares them with the
 * samples kept from the pass before, and keeps the new ones as the next base. Its result is handed
 * to measure, which adds memory, storage, swap and host facts and extends the history series of
 * the snapshot passed in. The two kept samples are the only members that change between passes, so
 * a first pass gives zero rates.
 */
#include "app/core/MonitorSampler.h"

#include "platform/HostInfo.h"

#include <algorithm>

namespace tarvel {

MonitorSampler::MonitorSampler(std::shared_ptr<SystemMetrics> metrics, const HostInfo& host)
    : m_metrics(std::move(metrics)), m_host(host)
{
}

MonitorSampler::CounterRates MonitorSampler::readCounters(const QDateTime& now)
{
    std::optional<CPUCounterSample> cpuSample = readCPUCounters();
    std::optional<NetworkCounterSample> networkSample = readNetworkCounters(now);
    CounterRates rates;
    // Both rates are taken before the kept samples are replaced below; in the other order a
    // reading would be compared with itself and give 0.
    rates.cpuUsage = cpuUsage(m_previousCPUSample, cpuSample);
    rates.network = networkRates(m_previousNetworkSample, networkSample);
    // Tells a measured 0 from a failed read. It is also true on the first pass, when the rate is 0
    // for want of a previous sample.
    rates.cpuSampleAvailable = cpuSample.has_value();
    // A failed read is kept as nullopt, so the pass after it has no base either: rates come back
    // with the second good reading in a row.
    m_previousCPUSample = cpuSample;
    m_previousNetworkSample = std::move(networkSample);
    return rates;
}

LocalMonitorSnapshot MonitorSampler::measure(const QDateTime& now, const CounterRates& rates,
                                             LocalMonitorSnapshot previous)
{
    const UsagePair memory = readMemoryUsage();
    const UsagePair storage = readStorageUsage();
    const UsagePair swap = readSwapUsage();

    LocalMonitorSnapshot s;
    std::optional<QString> localizedHostName = m_host.localizedHostName();
    s.hostName = localizedHostName ? std::move(*localizedHostName) : m_host.processHostName();
    s.operatingSystem = m_host.operatingSystemVersion();
    s.processorName = m_host.processorName();
    s.cpuUsage = rates.cpuUsage;
    s.cpuCount = m_host.processorCount();
    s.memoryUsedBytes = memory.used;
    s.memoryTotalBytes = memory.total;
    s.storageUsedBytes = storage.used;
    s.storageTotalBytes = storage.total;
    s.downloadBytesPerSecond = rates.network.download;
    s.uploadBytesPerSecond = rates.network.upload;
    s.swapUsedBytes = swap.used;
    s.swapTotalBytes = swap.total;
    s.uptime = m_host.systemUptime();
    s.refreshedAt = now;
    s.cpuHistory = appendingHistoryValue(rates.cpuUsage, std::move(previous.cpuHistory));
    s.memoryHistory = appendingHistoryValue(useFraction(memory.used, memory.total), std::move(previous.memoryHistory));
    s.storageHistory =
        appendingHistoryValue(useFraction(storage.used, storage.total), std::move(previous.storageHistory));
    // Network history is in megabits per second, both directions together: 1,000,000 bytes down
    // and 250,000 up give 1,250,000 * 8 / 1,000,000 = 10.0.
    s.networkHistory = appendingHistoryValue((rates.network.download + rates.network.upload) * 8.0 / 1'000'000.0,
                                             std::move(previous.networkHistory));
    s.cpuHealth = LocalMonitorHealth::normal;
    return s;
}

std::optional<MonitorSampler::CPUCounterSample> MonitorSampler::readCPUCounters()
{
    const auto processors = m_metrics->processorTicks();
    if (!processors || processors->empty())
        return std::nullopt;
    CPUCounterSample sample;
    for (const ProcessorTicks& p : *processors) {
        // Idle ticks are part of the total too, so busy time is total minus idle.
        sample.total += p.user + p.system + p.idle + p.nice;
        sample.idle += p.idle;
    }
    return sample;
}

double MonitorSampler::cpuUsage(const std::optional<CPUCounterSample>& from, const std::optional<CPUCounterSample>& to)
{
    // A total that fell or stood still ends here, before the unsigned subtraction could wrap or
    // the division meet a zero.
    if (!from || !to || to->total <= from->total)
        return 0;
    const quint64 totalDelta = to->total - from->total;
    // Total 1000 to 1400 and idle 700 to 1000 give deltas 400 and 300, so (400 - 300) / 400 =
    // 0.25. Idle that went down counts as 0 and idle that outgrew the total is capped at it, so
    // neither subtraction wraps.
    const quint64 idleDelta = to->idle < from->idle ? 0 : std::min(to->idle - from->idle, totalDelta);
    return std::clamp(double(totalDelta - idleDelta) / double(totalDelta), 0.0, 1.0);
}

std::optional<MonitorSampler::NetworkCounterSample> MonitorSampler::readNetworkCounters(const QDateTime& now)
{
    const auto interfaces = m_metrics->interfaceCounters();
    if (!interfaces || interfaces->empty())
        return std::nullopt;
    NetworkCounterSample sample{0, 0, now};
    for (const InterfaceCounters& i : *interfaces) {
        // Loopback traffic stays inside the machine. With loopback interfaces alone the sample is
        // 0 and 0, not nullopt.
        if (i.isLoopback)
            continue;
        sample.received += i.receivedBytes;
        sample.sent += i.sentBytes;
    }
    return sample;
}

MonitorSampler::NetworkRates MonitorSampler::networkRates(const std::optional<NetworkCounterSample>& from,
                                                          const std::optional<NetworkCounterSample>& to)
{
    if (!from || !to)
        return {};
    // At least 0.1 s, which also covers a clock set back between readings: 5000 bytes over 20 ms
    // count as 50,000 per second, not 250,000.
    const double interval = std::max(double(from->time.msecsTo(to->time)) / 1000.0, 0.1);
    // A counter that went down belongs to a recreated interface: no rate for this pass.
    const double download = to->received < from->received ? 0 : double(to->received - from->received) / interval;
    const double upload = to->sent < from->sent ? 0 : double(to->sent - from->sent) / interval;
    return {download, upload};
}

MonitorSampler::UsagePair MonitorSampler::readMemoryUsage()
{
    const quint64 total = m_host.physicalMemory();
    const auto statistics = m_metrics->memoryStatistics();
    if (!statistics)
        return {0, total};
    // Available memory at or above the total gives 0 used, since the unsigned difference would
    // wrap.
    const quint64 used = statistics->availableBytes >= total ? 0 : total - statistics->availableBytes;
    return {used, total};
}

MonitorSampler::UsagePair MonitorSampler::readStorageUsage()
{
    const auto capacity = m_metrics->fileSystemCapacity(QStringLiteral("/"));
    if (!capacity)
        return {0, 0};
    return {capacity->totalBytes - std::min(capacity->freeBytes, capacity->totalBytes), capacity->totalBytes};
}

MonitorSampler::UsagePair MonitorSampler::readSwapUsage()
{
    const auto swap = m_metrics->swapUsage();
    if (!swap)
        return {0, 0};
    return {swap->usedBytes, swap->totalBytes};
}

std::vector<double> MonitorSampler::appendingHistoryValue(double value, std::vector<double> series)
{
    // Oldest value first. With 30 values kept, the push makes 31 and the front one goes; a longer
    // series passed in is cut to its latest 30 at once.
    series.push_back(value);
    if (series.size() > size_t(historyLength))
        series.erase(series.begin(), series.end() - historyLength);
    return series;
}

}  // namespace tarvel
