#include "app/core/LocalMonitor.h"

#include <algorithm>

namespace tarvel {

LocalMonitor::LocalMonitor(LocalMonitorEnvironment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_snapshot(LocalMonitorSnapshot::placeholder())
{
}

LocalMonitor::~LocalMonitor()
{
    if (m_memoryPressureSource)
        m_memoryPressureSource->cancel();
}

void LocalMonitor::start()
{
    if (m_timer)
        return;
    const QDateTime now = m_env.clock->now();
    resetOrMigrateHistory(now);
    prepareSlot(now);
    m_pendingDailyStart = true;
    interruptRunningCPUObservations();
    startMemoryPressureMonitoring();
    requestRefresh();

    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(refreshIntervalMs);
    connect(m_timer.get(), &QTimer::timeout, this, &LocalMonitor::requestRefresh);
    m_timer->start();
}

void LocalMonitor::stop()
{
    interruptCPUTracker();
    m_timer.reset();
    if (m_memoryPressureSource) {
        m_memoryPressureSource->cancel();
        m_memoryPressureSource.reset();
    }
    m_lastMemoryPressureLevel.reset();
    m_pendingDailyStart = true;
}

void LocalMonitor::startMemoryPressureMonitoring()
{
    if (!m_env.memoryPressureSources)
        return;
    m_memoryPressureSource = m_env.memoryPressureSources();
    if (!m_memoryPressureSource)
        return;
    connect(m_memoryPressureSource.get(), &MemoryPressureSource::levelReceived, this,
            &LocalMonitor::memoryPressureEventReceived);
    m_memoryPressureSource->resume();
}

void LocalMonitor::requestRefresh()
{
    // The pass guards itself against the monitor going away while it waits.
    [](QPointer<LocalMonitor> monitor) -> QCoro::Task<> {
        if (monitor)
            co_await monitor->refresh();
    }(this);
}

QCoro::Task<> LocalMonitor::refresh()
{
    if (m_isRefreshing)
        co_return;
    m_isRefreshing = true;
    QPointer<LocalMonitor> self(this);

    MetricsReadResult result = co_await readMetrics(m_previousCPUSample, m_previousNetworkSample, m_snapshot);
    if (!self)
        co_return;
    const bool cpuSampleAvailable = result.cpuSample.has_value();
    m_previousCPUSample = result.cpuSample;
    m_previousNetworkSample = result.networkSample;
    publishSnapshot(std::move(result.snapshot));

    startRunningModelsRefresh(m_snapshot.ollama);
    prepareSlot(m_snapshot.refreshedAt);
    cleanupHistoryIfNeeded(m_snapshot.refreshedAt);
    if (m_pendingHistoryRecovery) {
        raiseHistoryRecoveryEvent();
        m_pendingHistoryRecovery = false;
    }
    if (m_pendingDailyStart) {
        raiseMonitoringStartEvent();
        m_pendingDailyStart = false;
    }

    co_await refreshCPUStatus(cpuSampleAvailable);
    if (!self)
        co_return;

    const bool swapEventRaised = recordSwapEvents();
    recordResourceEvent(swapEventRaised);
    recordCodexServiceEvent();
    recordAIApplicationEvent(QStringLiteral("Ollama"), QStringLiteral("Ollama"), QStringLiteral("Ollama"),
                             m_snapshot.ollama.isRunning, m_snapshot.ollama.isAvailable);
    persistSampleIfNeeded();
    m_isRefreshing = false;
}

void LocalMonitor::publishSnapshot(LocalMonitorSnapshot snapshot)
{
    m_snapshot = std::move(snapshot);
    emit snapshotChanged();
}

QCoro::Task<LocalMonitor::MetricsReadResult> LocalMonitor::readMetrics(
    std::optional<CPUCounterSample> previousCPUSample, std::optional<NetworkCounterSample> previousNetworkSample,
    LocalMonitorSnapshot previous)
{
    QPointer<LocalMonitor> self(this);
    const QDateTime now = m_env.clock->now();

    const std::optional<CPUCounterSample> cpuSample = readCPUCounters();
    const double usage = cpuUsage(previousCPUSample, cpuSample);
    const std::optional<NetworkCounterSample> networkSample = readNetworkCounters(now);
    const NetworkRates rates = networkRates(previousNetworkSample, networkSample);

    AIApplicationSnapshot chatGPT = co_await readCodexServiceSnapshot();
    if (!self)
        co_return MetricsReadResult{std::move(previous), cpuSample, networkSample};
    AIApplicationSnapshot ollama = co_await readOllamaApplicationSnapshot();
    if (!self)
        co_return MetricsReadResult{std::move(previous), cpuSample, networkSample};

    const UsagePair memory = readMemoryUsage();
    const UsagePair storage = readStorageUsage();
    const UsagePair swap = readSwapUsage();

    const HostInfo& host = *m_env.host;
    LocalMonitorSnapshot s;
    std::optional<QString> localizedHostName = host.localizedHostName();
    s.hostName = localizedHostName ? std::move(*localizedHostName) : host.processHostName();
    s.operatingSystem = host.operatingSystemVersion();
    s.processorName = host.processorName();
    s.cpuUsage = usage;
    s.cpuCount = host.processorCount();
    s.memoryUsedBytes = memory.used;
    s.memoryTotalBytes = memory.total;
    s.storageUsedBytes = storage.used;
    s.storageTotalBytes = storage.total;
    s.downloadBytesPerSecond = rates.download;
    s.uploadBytesPerSecond = rates.upload;
    s.swapUsedBytes = swap.used;
    s.swapTotalBytes = swap.total;
    s.uptime = host.systemUptime();
    s.refreshedAt = now;
    s.cpuHistory = appendingHistoryValue(usage, std::move(previous.cpuHistory));
    s.memoryHistory = appendingHistoryValue(useFraction(memory.used, memory.total), std::move(previous.memoryHistory));
    s.storageHistory =
        appendingHistoryValue(useFraction(storage.used, storage.total), std::move(previous.storageHistory));
    s.networkHistory = appendingHistoryValue((rates.download + rates.upload) * 8.0 / 1'000'000.0,
                                             std::move(previous.networkHistory));
    s.chatGPT = std::move(chatGPT);
    s.ollama = std::move(ollama);
    // The published level, not the one at the start of the pass: a change delivered while
    // the pass waited for the services must not be undone by this snapshot.
    s.memoryPressure = m_snapshot.memoryPressure;
    s.isAvailable = true;
    s.cpuHealth = LocalMonitorHealth::normal;
    co_return MetricsReadResult{std::move(s), cpuSample, networkSample};
}

std::optional<LocalMonitor::CPUCounterSample> LocalMonitor::readCPUCounters()
{
    const auto processors = m_env.metrics->processorTicks();
    if (!processors || processors->empty())
        return std::nullopt;
    CPUCounterSample sample;
    for (const ProcessorTicks& p : *processors) {
        sample.total += p.user + p.system + p.idle + p.nice;
        sample.idle += p.idle;
    }
    return sample;
}

double LocalMonitor::cpuUsage(const std::optional<CPUCounterSample>& from, const std::optional<CPUCounterSample>& to)
{
    if (!from || !to || to->total <= from->total)
        return 0;
    const quint64 totalDelta = to->total - from->total;
    const quint64 idleDelta = to->idle < from->idle ? 0 : std::min(to->idle - from->idle, totalDelta);
    return std::clamp(double(totalDelta - idleDelta) / double(totalDelta), 0.0, 1.0);
}

std::optional<LocalMonitor::NetworkCounterSample> LocalMonitor::readNetworkCounters(const QDateTime& now)
{
    const auto interfaces = m_env.metrics->interfaceCounters();
    if (!interfaces || interfaces->empty())
        return std::nullopt;
    NetworkCounterSample sample{0, 0, now};
    for (const InterfaceCounters& i : *interfaces) {
        if (i.isLoopback)
            continue;
        sample.received += i.receivedBytes;
        sample.sent += i.sentBytes;
    }
    return sample;
}

LocalMonitor::NetworkRates LocalMonitor::networkRates(const std::optional<NetworkCounterSample>& from,
                                                      const std::optional<NetworkCounterSample>& to)
{
    if (!from || !to)
        return {};
    const double interval = std::max(double(from->time.msecsTo(to->time)) / 1000.0, 0.1);
    // A counter that went down belongs to a recreated interface: no rate for this pass.
    const double download = to->received < from->received ? 0 : double(to->received - from->received) / interval;
    const double upload = to->sent < from->sent ? 0 : double(to->sent - from->sent) / interval;
    return {download, upload};
}

LocalMonitor::UsagePair LocalMonitor::readMemoryUsage()
{
    const quint64 total = m_env.host->physicalMemory();
    const auto statistics = m_env.metrics->memoryStatistics();
    if (!statistics)
        return {0, total};
    const quint64 used = statistics->availableBytes >= total ? 0 : total - statistics->availableBytes;
    return {used, total};
}

LocalMonitor::UsagePair LocalMonitor::readStorageUsage()
{
    const auto capacity = m_env.metrics->fileSystemCapacity(QStringLiteral("/"));
    if (!capacity)
        return {0, 0};
    return {capacity->totalBytes - std::min(capacity->freeBytes, capacity->totalBytes), capacity->totalBytes};
}

LocalMonitor::UsagePair LocalMonitor::readSwapUsage()
{
    const auto swap = m_env.metrics->swapUsage();
    if (!swap)
        return {0, 0};
    return {swap->usedBytes, swap->totalBytes};
}

std::vector<double> LocalMonitor::appendingHistoryValue(double value, std::vector<double> series)
{
    series.push_back(value);
    if (series.size() > size_t(historyLength))
        series.erase(series.begin(), series.end() - historyLength);
    return series;
}

}  // namespace tarvel
