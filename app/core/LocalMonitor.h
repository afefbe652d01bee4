#pragma once

#include "app/core/applications/AIApplicationPresenceTracker.h"
#include "app/core/clients/AIProcessMonitorClient.h"
#include "app/core/cpu/CPUStatusRecorder.h"
#include "app/core/history/DailyMonitorStore.h"
#include "app/core/Lifetime.h"
#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/events/MonitorEvent.h"
#include "app/core/events/MonitorEventRecorder.h"
#include "app/core/history/MonitorHistoryRecorder.h"
#include "app/core/MonitorSampler.h"
#include "app/core/clients/OllamaMonitorClient.h"
#include "app/core/applications/RunningModelsCollector.h"
#include "platform/Clock.h"
#include "platform/HostInfo.h"
#include "platform/MemoryPressureSource.h"
#include "platform/OneShotTimer.h"
#include "platform/ProcessUsage.h"
#include "platform/RunningApplications.h"
#include "platform/SystemMetrics.h"
#include "platform/UserDefaults.h"

#include <QObject>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tarvel {

// What the local monitor reads the world through. The frame passes the Linux implementations
// and the process-wide clock, host and defaults; tests pass fakes and fixture trees. The
// monitor needs a clock, a host, defaults and metrics; the three pointers must outlive it.
struct LocalMonitorEnvironment {
    std::shared_ptr<SystemMetrics> metrics;
    MemoryPressureSourceFactory memoryPressureSources;
    const Clock* clock = nullptr;
    const HostInfo* host = nullptr;
    UserDefaults* defaults = nullptr;
    std::shared_ptr<AIProcessMonitorClient> aiProcessClient;  // none: no sampling service
    std::shared_ptr<OllamaMonitorClient> ollamaClient;

    // History files and presence checks.
    QString historyDirectory;                  // empty: the user's data folder
    std::optional<QTimeZone> historyTimeZone;  // none: the system's, following its changes
    std::shared_ptr<RunningApplications> runningApplications;  // none: no desktop presence checks

    // Running AI models: the per-process sample of a matched application's main process and
    // the local Ollama server asked for its loaded models.
    std::shared_ptr<ProcessUsage> processUsage;  // none: no per-process sample
    QUrl ollamaBaseURL = QUrl(QStringLiteral("http://127.0.0.1:11434"));

    OneShotTimerFactory refreshTimers{};  // the 2-second tick; empty: a real timer
};

// Samples this machine every 2 seconds while started and publishes the result.
// Lives on the main thread; observers connect to the change signals.
//
// The monitor runs the refresh pipeline and publishes its state; each concern lives in a part
// of its own: MonitorSampler (the measurement), MonitorHistoryRecorder (the slot files),
// MonitorEventRecorder (events and period health), AIApplicationPresenceTracker (which watched
// application runs), CPUStatusRecorder (the CPU status, its episodes and failure reports) and
// RunningModelsCollector (the two application slots and the running-AI list).
class LocalMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr int refreshIntervalMs = 2000;

    explicit LocalMonitor(LocalMonitorEnvironment environment, QObject* parent = nullptr);
    ~LocalMonitor() override;

    const LocalMonitorSnapshot& snapshot() const { return m_snapshot; }
    const std::vector<RunningAIModel>& runningModels() const { return m_snapshot.runningModels; }
    const std::vector<MonitorEvent>& events() const { return m_eventRecorder.events(); }
    LocalMonitorHealth periodHealth() const { return m_eventRecorder.periodHealth(); }
    bool isRunning() const { return m_timer != nullptr; }

    void start();
    // Stops sampling once the history writes under way have ended. A pass or running-models
    // run still waiting for an answer is abandoned: once stop() returns, nothing of this
    // start publishes, raises an event, asks a service or writes a file.
    void stop();
    // Waits for the history writes under way.
    void finishHistoryWrites() { m_history.finishWrites(); }
    // Starts a pass on the main thread and returns at once.
    void requestRefresh();
    // One pass of the refresh pipeline; a pass that finds another running does nothing.
    QCoro::Task<> refresh();

    // The 12 hours up to the clock's now: samples as stored, events as shown.
    DailyMonitorHistoryWindow historyWindow() const;
    const CPUStatusRecorder& cpuStatus() const { return m_cpuStatus; }

    // Presence events of every watched application and of Claude Code, from the running
    // applications and the sampling service's "Claude" reply (none when that failed).
    void recordAIApplicationEvents(const std::optional<AIProcessMonitorSnapshot>& claude);

signals:
    void snapshotChanged();
    void runningModelsChanged();
    void eventsChanged();
    void periodHealthChanged();

private:
    struct Measurement {
        LocalMonitorSnapshot snapshot;
        bool cpuSampleAvailable = false;
    };
    QCoro::Task<Measurement> readMetrics(LocalMonitorSnapshot previous);
    void publishSnapshot(LocalMonitorSnapshot snapshot);

    void startMemoryPressureMonitoring();
    void memoryPressureEventReceived(MemoryPressureLevel level);
    void handleMemoryPressure(MemoryPressureState level);

    // One application's state through the presence tracker into the events.
    void recordAIApplicationEvent(const QString& key, const QString& source, const QString& displayName,
                                  bool isRunning, bool isAvailable);
    void recordCodexServiceEvent();
    // At a start: after a long pause the history, the events and every change detector start over.
    void resetOrMigrateHistory(const QDateTime& now);
    // Forgets what the event detectors compare with, the CPU episodes and the availability of
    // the CPU status: the next readings are taken as the first.
    void resetEventTracking();
    // Opens the slot of `now` if it is not open yet and shows its events.
    void prepareSlot(const QDateTime& now);

    QCoro::Task<> refreshCPUStatus(bool cpuSampleAvailable);

    RunningModelsEnvironment runningModelsEnvironment();
    void publishRunningModels(const std::vector<RunningAIModel>& models);

    LocalMonitorEnvironment m_env;

    // The parts, declared after m_env, which they are made from.
    MonitorSampler m_sampler{m_env.metrics, *m_env.host};
    MonitorHistoryRecorder m_history{*m_env.defaults, m_env.historyDirectory, m_env.historyTimeZone};
    MonitorEventRecorder m_eventRecorder{m_history, *m_env.defaults};
    AIApplicationPresenceTracker m_presence;
    RunningModelsCollector m_collector{runningModelsEnvironment(), TarvelLocalization(*m_env.defaults)};
    CPUStatusRecorder m_cpuStatus{m_history, m_eventRecorder, *m_env.defaults, *m_env.clock,
                                  m_env.aiProcessClient != nullptr};

    LocalMonitorSnapshot m_snapshot;
    std::unique_ptr<OneShotTimer> m_timer;
    std::unique_ptr<MemoryPressureSource> m_memoryPressureSource;
    bool m_isRefreshing = false;
    // The passes' lifetime, replaced at every stop: a pass waiting then finds its watch expired.
    // Last: ends first, before any part the passes touch.
    std::unique_ptr<Lifetime> m_passes = std::make_unique<Lifetime>();
};

}  // namespace tarvel
