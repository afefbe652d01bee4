#pragma once

#include "app/core/AIApplicationPresenceTracker.h"
#include "app/core/AIProcessMonitorClient.h"
#include "app/core/CPUObservationTracker.h"
#include "app/core/DailyMonitorStore.h"
#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/MonitorEvent.h"
#include "app/core/MonitorEventRecorder.h"
#include "app/core/MonitorHistoryRecorder.h"
#include "app/core/MonitorSampler.h"
#include "app/core/OllamaMonitorClient.h"
#include "app/core/RunningModelsCollector.h"
#include "platform/Clock.h"
#include "platform/HostInfo.h"
#include "platform/MemoryPressureSource.h"
#include "platform/OneShotTimer.h"
#include "platform/ProcessUsage.h"
#include "platform/RunningApplications.h"
#include "platform/SystemMetrics.h"
#include "platform/UserDefaults.h"

#include <QObject>
#include <QPointer>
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
// application runs), CPUObservationTracker (high-load and thermal episodes) and
// RunningModelsCollector (the two application slots and the running-AI list). The CPU status
// and observation episodes (LocalMonitorCPU.cpp) and the running-AI list
// (LocalMonitorRunningModels.cpp) are the pipeline's steps for the last two.
class LocalMonitor : public QObject {
    Q_OBJECT
public:
    using CPUCounterSample = MonitorSampler::CPUCounterSample;
    using NetworkCounterSample = MonitorSampler::NetworkCounterSample;
    using NetworkRates = MonitorSampler::NetworkRates;
    using UsagePair = MonitorSampler::UsagePair;
    using AIApplicationEventDefinition = tarvel::AIApplicationEventDefinition;

    static constexpr int historyLength = MonitorSampler::historyLength;
    static constexpr int refreshIntervalMs = 2000;
    static inline const QString& lastParentStartKey = MonitorHistoryRecorder::lastParentStartKey;

    explicit LocalMonitor(LocalMonitorEnvironment environment, QObject* parent = nullptr);
    ~LocalMonitor() override;

    const LocalMonitorSnapshot& snapshot() const { return m_snapshot; }
    const std::vector<RunningAIModel>& runningModels() const { return m_runningModels; }
    const std::vector<MonitorEvent>& events() const { return m_eventRecorder.events(); }
    LocalMonitorHealth periodHealth() const { return m_eventRecorder.periodHealth(); }
    bool isRunning() const { return m_timer != nullptr; }

    void start();
    void stop();
    // Starts a pass on the main thread and returns at once.
    void requestRefresh();
    // One pass of the refresh pipeline; a pass that finds another running does nothing.
    QCoro::Task<> refresh();

    // The pure steps of a measurement, public so they can be checked on their own.
    static double cpuUsage(const std::optional<CPUCounterSample>& from, const std::optional<CPUCounterSample>& to)
    {
        return MonitorSampler::cpuUsage(from, to);
    }
    static NetworkRates networkRates(const std::optional<NetworkCounterSample>& from,
                                     const std::optional<NetworkCounterSample>& to)
    {
        return MonitorSampler::networkRates(from, to);
    }
    static std::vector<double> appendingHistoryValue(double value, std::vector<double> series)
    {
        return MonitorSampler::appendingHistoryValue(value, std::move(series));
    }

    // The six built-in applications, then those of the bundled catalog; built once.
    static const std::vector<AIApplicationEventDefinition>& aiApplicationEventDefinitions()
    {
        return AIApplicationPresenceTracker::definitions();
    }

    const DailyMonitorStore& historyStore() const { return m_history.store(); }
    // The 12 hours up to the clock's now, as stored in the slot files.
    DailyMonitorHistoryWindow historyWindow() const;
    // Critical if any event is, else warning if any is, else normal.
    static LocalMonitorHealth periodHealth(const std::vector<MonitorEvent>& events)
    {
        return MonitorEventRecorder::periodHealth(events);
    }

    const CPUObservationTracker& cpuTracker() const { return m_cpuTracker; }
    // The slot file holding each CPU event published since the last reset of the tracking.
    const std::map<QUuid, QString>& cpuEventSlots() const { return m_cpuEventSlots; }
    const RunningModelsCollector& runningModelsCollector() const { return m_collector; }

    // Forgets what the event detectors compare with, the CPU episodes and the availability of
    // the CPU status: the next readings are taken as the first.
    void resetEventTracking();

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
    // Opens the slot of `now` if it is not open yet and shows its events.
    void prepareSlot(const QDateTime& now);

    // CPU status and observations (LocalMonitorCPU.cpp): the CPU observation tracker's steps.
    void interruptRunningCPUObservations();
    void interruptCPUTracker();
    QCoro::Task<> refreshCPUStatus(bool cpuSampleAvailable);
    void applyCPUStatus(const std::optional<QVariantMap>& reply, bool cpuSampleAvailable);
    void recordCPUFailureReports(const QVariantMap& reply, const QDateTime& now);
    void publishCPUObservationEvent(const CPUObservation& observation);
    // Stores a CPU event by id in the current slot file, taking it out of the file it was in.
    void upsertCPUEvent(MonitorEvent event);

    // Application slots and running models (LocalMonitorRunningModels.cpp): the running-models
    // collector's steps.
    QCoro::Task<AIApplicationSnapshot> readCodexServiceSnapshot();
    QCoro::Task<AIApplicationSnapshot> readOllamaApplicationSnapshot();
    void startRunningModelsRefresh(const AIApplicationSnapshot& ollama);
    RunningModelsEnvironment runningModelsEnvironment();
    void publishRunningModels(const std::vector<RunningAIModel>& models);

    LocalMonitorEnvironment m_env;

    // The parts, declared after m_env, which they are made from.
    MonitorSampler m_sampler{m_env.metrics, *m_env.host};
    MonitorHistoryRecorder m_history{*m_env.defaults, m_env.historyDirectory, m_env.historyTimeZone};
    MonitorEventRecorder m_eventRecorder{m_history, *m_env.defaults};
    AIApplicationPresenceTracker m_presence;
    RunningModelsCollector m_collector{runningModelsEnvironment(), TarvelLocalization(*m_env.defaults)};
    CPUObservationTracker m_cpuTracker;
    std::map<QUuid, QString> m_cpuEventSlots;
    std::optional<bool> m_cpuStatusAvailable;
    std::optional<bool> m_cpuDiagnosticsAvailable;

    LocalMonitorSnapshot m_snapshot;
    std::vector<RunningAIModel> m_runningModels;
    std::unique_ptr<OneShotTimer> m_timer;
    std::unique_ptr<MemoryPressureSource> m_memoryPressureSource;
    bool m_isRefreshing = false;
};

}  // namespace tarvel
