#include "app/core/LocalMonitor.h"

#include "app/core/texts/TarvelLocalization.h"
#include "platform/WatchedAIApplications.h"

#include <QMetaObject>

#include <algorithm>

namespace tarvel {

namespace {

MemoryPressureState memoryPressureState(MemoryPressureLevel level)
{
    switch (level) {
    case MemoryPressureLevel::normal: return MemoryPressureState::normal;
    case MemoryPressureLevel::warning: return MemoryPressureState::warning;
    case MemoryPressureLevel::critical: return MemoryPressureState::critical;
    }
    return MemoryPressureState::normal;
}

}  // namespace

LocalMonitor::LocalMonitor(LocalMonitorEnvironment environment, QObject* parent)
    : QObject(parent),
      m_env(std::move(environment)),
      m_snapshot(LocalMonitorSnapshot::placeholder(*m_env.host, TarvelLocalization(*m_env.defaults),
                                                   m_env.clock->now()))
{
    connect(&m_eventRecorder, &MonitorEventRecorder::eventsChanged, this, &LocalMonitor::eventsChanged);
    connect(&m_eventRecorder, &MonitorEventRecorder::periodHealthChanged, this, &LocalMonitor::periodHealthChanged);
    connect(&m_collector, &RunningModelsCollector::aiApplicationsSampled, this,
            &LocalMonitor::recordAIApplicationEvents);
    connect(&m_collector, &RunningModelsCollector::runningModelsPublished, this, &LocalMonitor::publishRunningModels);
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
    m_eventRecorder.expectMonitoringStart();
    m_cpuStatus.interruptLeftOpenObservations();
    startMemoryPressureMonitoring();
    requestRefresh();

    m_timer = startRepeatingTimer(m_env.refreshTimers, std::chrono::milliseconds(refreshIntervalMs),
                                  [this] { requestRefresh(); });
}

void LocalMonitor::stop()
{
    // The pass under way is left to end on its own, touching nothing; the next start's first
    // pass must not find it running.
    m_passes = std::make_unique<Lifetime>();
    m_isRefreshing = false;
    m_collector.abandonRuns();
    m_cpuStatus.interruptAll();
    m_timer.reset();
    if (m_memoryPressureSource) {
        m_memoryPressureSource->cancel();
        m_memoryPressureSource.reset();
    }
    m_eventRecorder.forgetMemoryPressureLevel();
    m_eventRecorder.expectMonitoringStart();
    m_history.finishWrites();
}

void LocalMonitor::requestRefresh()
{
    // Left to run: the pass watches the monitor's lifetime across its waits.
    [](LocalMonitor* monitor) -> QCoro::Task<> { co_await monitor->refresh(); }(this);
}

QCoro::Task<> LocalMonitor::refresh()
{
    if (m_isRefreshing)
        co_return;
    m_isRefreshing = true;
    const Lifetime::Watch alive = m_passes->watch();

    Measurement measured = co_await readMetrics(m_snapshot);
    if (alive.expired())
        co_return;
    publishSnapshot(std::move(measured.snapshot));

    // Not awaited: a run waits for six service answers and the Ollama server, and each run
    // publishes its list when it ends, whether or not a later one has started.
    m_collector.startRunningModelsRefresh(m_snapshot.ollama);
    prepareSlot(m_snapshot.refreshedAt);
    m_history.cleanupIfNeeded(m_snapshot.refreshedAt);
    m_eventRecorder.raiseStartEvents(m_history.takePendingRecovery(), m_snapshot.refreshedAt);

    co_await refreshCPUStatus(measured.cpuSampleAvailable);
    if (alive.expired())
        co_return;

    const bool swapEventRaised = m_eventRecorder.recordSwapEvents(m_snapshot);
    m_eventRecorder.recordResourceEvent(m_snapshot, swapEventRaised);
    recordCodexServiceEvent();
    const WatchedAIApplication& ollama = WatchedAIApplications::ollama();
    recordAIApplicationEvent(ollama.key, ollama.key, ollama.displayName, m_snapshot.ollama.isRunning,
                             m_snapshot.ollama.isAvailable);
    m_history.persistSampleIfNeeded(m_snapshot);
    m_isRefreshing = false;
}

void LocalMonitor::publishSnapshot(LocalMonitorSnapshot snapshot)
{
    m_snapshot = std::move(snapshot);
    emit snapshotChanged();
}

QCoro::Task<LocalMonitor::Measurement> LocalMonitor::readMetrics(LocalMonitorSnapshot previous)
{
    const Lifetime::Watch alive = m_passes->watch();
    const QDateTime now = m_env.clock->now();
    const MonitorSampler::CounterRates rates = m_sampler.readCounters(now);

    AIApplicationSnapshot chatGPT = co_await m_collector.readCodexServiceSnapshot();
    if (alive.expired())
        co_return Measurement{std::move(previous), rates.cpuSampleAvailable};
    AIApplicationSnapshot ollama = co_await m_collector.readOllamaApplicationSnapshot();
    if (alive.expired())
        co_return Measurement{std::move(previous), rates.cpuSampleAvailable};

    LocalMonitorSnapshot s = m_sampler.measure(now, rates, std::move(previous));
    s.chatGPT = std::move(chatGPT);
    s.ollama = std::move(ollama);
    // The published level, not the one at the start of the pass: a change delivered while
    // the pass waited for the services must not be undone by this snapshot.
    s.memoryPressure = m_snapshot.memoryPressure;
    // The rows of the last finished run stand until this pass's own run publishes: a reader
    // between the two (the API, a dashboard) must not see the models vanish for a moment.
    // Those of an Ollama server that is gone go at once.
    s.runningModels = m_snapshot.runningModels;
    if (!s.ollama.isRunning)
        RunningModelsCollector::removeOllamaRows(s.runningModels);
    s.isAvailable = true;
    co_return Measurement{std::move(s), rates.cpuSampleAvailable};
}

QCoro::Task<> LocalMonitor::refreshCPUStatus(bool cpuSampleAvailable)
{
    std::optional<QVariantMap> reply;
    if (auto client = m_env.aiProcessClient) {
        const Lifetime::Watch alive = m_passes->watch();
        reply = co_await client->readCPUStatus();
        if (alive.expired())
            co_return;
    }
    const std::optional<double> usage = cpuSampleAvailable ? std::optional<double>(m_snapshot.cpuUsage) : std::nullopt;
    const LocalMonitorHealth health = m_cpuStatus.apply(reply, usage, m_snapshot.refreshedAt);
    if (m_snapshot.cpuHealth != health) {
        m_snapshot.cpuHealth = health;
        emit snapshotChanged();
    }
}

// ---- Running models ----

RunningModelsEnvironment LocalMonitor::runningModelsEnvironment()
{
    RunningModelsEnvironment env;
    env.aiProcessClient = m_env.aiProcessClient;
    env.ollamaClient = m_env.ollamaClient;
    env.runningApplications = m_env.runningApplications;
    env.processUsage = m_env.processUsage;
    env.clock = m_env.clock;
    env.processorCount = m_env.host->processorCount();
    // Read when a run builds its rows, so it is the snapshot published by then.
    env.publishedSnapshot = [this]() -> const LocalMonitorSnapshot& { return m_snapshot; };
    env.ollamaBaseURL = m_env.ollamaBaseURL;
    return env;
}

void LocalMonitor::publishRunningModels(const std::vector<RunningAIModel>& models)
{
    // A run publishes at its end whatever it found; most runs find the rows the last one did,
    // and the snapshot of this tick was published already.
    if (models == m_snapshot.runningModels)
        return;
    m_snapshot.runningModels = models;
    emit runningModelsChanged();
    emit snapshotChanged();
}

// ---- Memory pressure ----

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

void LocalMonitor::memoryPressureEventReceived(MemoryPressureLevel level)
{
    // Handled as a task of its own on the main thread, after whatever step is running now.
    // Queued on the source, so a level still waiting when stop() drops its source goes with it
    // and cannot pass for the first level of the next start.
    if (!m_memoryPressureSource)
        return;
    QMetaObject::invokeMethod(
        m_memoryPressureSource.get(), [this, state = memoryPressureState(level)] { handleMemoryPressure(state); },
        Qt::QueuedConnection);
}

void LocalMonitor::handleMemoryPressure(MemoryPressureState level)
{
    if (m_eventRecorder.memoryPressureLevel() == level)
        return;
    m_snapshot.memoryPressure = level;
    emit snapshotChanged();
    m_eventRecorder.recordMemoryPressure(level, m_snapshot);
}

// ---- History ----

void LocalMonitor::resetOrMigrateHistory(const QDateTime& now)
{
    if (!m_history.resetOrMigrate(now))
        return;
    m_eventRecorder.clear();
    resetEventTracking();
}

void LocalMonitor::resetEventTracking()
{
    m_eventRecorder.resetTracking();
    m_presence.reset();
    m_cpuStatus.reset();
}

void LocalMonitor::prepareSlot(const QDateTime& now)
{
    if (std::optional<MonitorHistoryRecorder::OpenedSlot> slot = m_history.prepareSlot(now))
        m_eventRecorder.showSlot(*slot);
}

DailyMonitorHistoryWindow LocalMonitor::historyWindow() const
{
    return m_history.historyWindow(m_env.clock->now());
}

// ---- Presence ----

void LocalMonitor::recordAIApplicationEvent(const QString& key, const QString& source, const QString& displayName,
                                            bool isRunning, bool isAvailable)
{
    if (auto change = m_presence.record(key, source, displayName, isRunning, isAvailable))
        m_eventRecorder.recordPresenceChange(*change, m_snapshot.refreshedAt);
}

void LocalMonitor::recordCodexServiceEvent()
{
    // Its presence is kept under the service's name for it, apart from the ChatGPT row's key.
    const WatchedAIApplication& codex = WatchedAIApplications::codexService();
    recordAIApplicationEvent(codex.serviceRequest, codex.key, codex.displayName, m_snapshot.chatGPT.isRunning,
                             m_snapshot.chatGPT.isAvailable);
}

void LocalMonitor::recordAIApplicationEvents(const std::optional<AIProcessMonitorSnapshot>& claude)
{
    std::optional<std::vector<RunningApplication>> running;
    if (m_env.runningApplications)
        running = m_env.runningApplications->runningApplications();
    for (const AIApplicationPresenceChange& change : m_presence.recordAll(running, claude))
        m_eventRecorder.recordPresenceChange(change, m_snapshot.refreshedAt);
}

}  // namespace tarvel
