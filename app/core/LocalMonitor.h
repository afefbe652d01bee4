#pragma once

#include "app/core/AIProcessMonitorClient.h"
#include "app/core/DailyMonitorStore.h"
#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/MonitorEvent.h"
#include "app/core/OllamaMonitorClient.h"
#include "app/core/TarvelLocalization.h"
#include "platform/Clock.h"
#include "platform/HostInfo.h"
#include "platform/MemoryPressureSource.h"
#include "platform/RunningApplications.h"
#include "platform/SystemMetrics.h"
#include "platform/UserDefaults.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimeZone>
#include <QTimer>

#include <QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tarvel {

// What the local monitor reads the world through. The application passes the Linux
// implementations; tests pass fakes and fixture trees.
struct LocalMonitorEnvironment {
    std::shared_ptr<SystemMetrics> metrics;
    MemoryPressureSourceFactory memoryPressureSources;
    const Clock* clock = &Clock::system();
    const HostInfo* host = &HostInfo::shared();
    UserDefaults* defaults = &UserDefaults::standard();
    std::shared_ptr<AIProcessMonitorClient> aiProcessClient;  // none: no sampling service
    std::shared_ptr<OllamaMonitorClient> ollamaClient;

    // History files and presence checks.
    QString historyDirectory;                  // empty: the user's data folder
    std::optional<QTimeZone> historyTimeZone;  // none: the system's, following its changes
    std::shared_ptr<RunningApplications> runningApplications;  // none: no desktop presence checks
};

// Samples this machine every 2 seconds while started and publishes the result.
// Lives on the main thread; observers connect to the change signals.
class LocalMonitor : public QObject {
    Q_OBJECT
public:
    // Cumulative processor ticks of all processors, and of those the idle ones.
    struct CPUCounterSample {
        quint64 total = 0;
        quint64 idle = 0;
    };
    struct NetworkCounterSample {
        quint64 received = 0;
        quint64 sent = 0;
        QDateTime time;
    };
    struct MetricsReadResult {
        LocalMonitorSnapshot snapshot;
        std::optional<CPUCounterSample> cpuSample;
        std::optional<NetworkCounterSample> networkSample;
    };
    struct NetworkRates {
        double download = 0;
        double upload = 0;
    };
    struct UsagePair {
        quint64 used = 0;
        quint64 total = 0;
    };

    static constexpr int historyLength = 30;
    static constexpr int refreshIntervalMs = 2000;

    explicit LocalMonitor(LocalMonitorEnvironment environment, QObject* parent = nullptr);
    ~LocalMonitor() override;

    const LocalMonitorSnapshot& snapshot() const { return m_snapshot; }
    const std::vector<RunningAIModel>& runningModels() const { return m_runningModels; }
    const std::vector<MonitorEvent>& events() const { return m_events; }
    LocalMonitorHealth periodHealth() const { return m_periodHealth; }
    bool isRunning() const { return m_timer != nullptr; }

    void start();
    void stop();
    // Starts a pass on the main thread and returns at once.
    void requestRefresh();
    // One pass of the refresh pipeline; a pass that finds another running does nothing.
    QCoro::Task<> refresh();

    // The pure steps of a measurement, public so they can be checked on their own.
    static double cpuUsage(const std::optional<CPUCounterSample>& from, const std::optional<CPUCounterSample>& to);
    static NetworkRates networkRates(const std::optional<NetworkCounterSample>& from,
                                     const std::optional<NetworkCounterSample>& to);
    static std::vector<double> appendingHistoryValue(double value, std::vector<double> series);

    // ---- History, events and presence (LocalMonitorHistory.cpp, LocalMonitorEvents.cpp,
    // LocalMonitorPresence.cpp) ----

    // One application whose starts and stops become events.
    struct AIApplicationEventDefinition {
        QString key;  // in the last-running map
        QString source;
        QString displayName;
        QSet<QString> bundleIdentifiers;
        QSet<QString> applicationNames;
    };
    // The six built-in applications, then those of the bundled catalog; built once.
    static const std::vector<AIApplicationEventDefinition>& aiApplicationEventDefinitions();

    static inline const QString lastParentStartKey = QStringLiteral("tarvel-monitor.last-parent-start");

    const DailyMonitorStore& historyStore() const { return m_historyStore; }
    // The 12 hours up to the clock's now, as stored in the slot files.
    DailyMonitorHistoryWindow historyWindow() const;
    // Critical if any event is, else warning if any is, else normal.
    static LocalMonitorHealth periodHealth(const std::vector<MonitorEvent>& events);

    // Presence events of every watched application and of Claude Code, from the running
    // applications and the sampling service's "Claude" reply (none when that failed).
    void recordAIApplicationEvents(const std::optional<AIProcessMonitorSnapshot>& claude);

signals:
    void snapshotChanged();
    void runningModelsChanged();
    void eventsChanged();
    void periodHealthChanged();

private:
    // Measurement.
    QCoro::Task<MetricsReadResult> readMetrics(std::optional<CPUCounterSample> previousCPUSample,
                                               std::optional<NetworkCounterSample> previousNetworkSample,
                                               LocalMonitorSnapshot snapshot);
    std::optional<CPUCounterSample> readCPUCounters();
    std::optional<NetworkCounterSample> readNetworkCounters(const QDateTime& now);
    UsagePair readMemoryUsage();
    UsagePair readStorageUsage();
    UsagePair readSwapUsage();

    void publishSnapshot(LocalMonitorSnapshot snapshot);

    void startMemoryPressureMonitoring();
    // Memory-pressure events (LocalMonitorEvents.cpp).
    void memoryPressureEventReceived(MemoryPressureLevel level);

    // Events and period health (LocalMonitorEvents.cpp).
    void raiseHistoryRecoveryEvent();
    void raiseMonitoringStartEvent();
    bool recordSwapEvents();
    void recordResourceEvent(bool swapEventRaised);
    void recordCodexServiceEvent();
    void recordAIApplicationEvent(const QString& key, const QString& source, const QString& displayName,
                                  bool isRunning, bool isAvailable);
    void resetEventTracking();
    void handleMemoryPressure(MemoryPressureState level);
    QString resourceEventDetail(const LocalMonitorSnapshot& snapshot) const;
    // The funnel of every event but the CPU observation events; texts come looked up.
    void appendEvent(EventLevel level, const QString& source, const QString& title, const QString& detail);
    // Raises, never lowers, the period health.
    void raisePeriodHealth(EventLevel level);
    void publishPeriodHealth(LocalMonitorHealth health);
    void publishEvents(std::vector<MonitorEvent> events);

    // History slots (LocalMonitorHistory.cpp).
    void resetOrMigrateHistory(const QDateTime& now);
    void prepareSlot(const QDateTime& now);
    void cleanupHistoryIfNeeded(const QDateTime& now);
    void persistSampleIfNeeded();

    // CPU status and observations (LocalMonitorCPU.cpp).
    void interruptRunningCPUObservations();
    void interruptCPUTracker();
    QCoro::Task<> refreshCPUStatus(bool cpuSampleAvailable);

    // Application slots and running models (LocalMonitorRunningModels.cpp).
    QCoro::Task<AIApplicationSnapshot> readCodexServiceSnapshot();
    QCoro::Task<AIApplicationSnapshot> readOllamaApplicationSnapshot();
    void startRunningModelsRefresh(const AIApplicationSnapshot& ollama);

    LocalMonitorEnvironment m_env;
    TarvelLocalization m_text{*m_env.defaults};

    LocalMonitorSnapshot m_snapshot;
    std::vector<RunningAIModel> m_runningModels;
    std::vector<MonitorEvent> m_events;  // newest first
    LocalMonitorHealth m_periodHealth = LocalMonitorHealth::normal;
    std::unique_ptr<QTimer> m_timer;
    std::optional<CPUCounterSample> m_previousCPUSample;
    std::optional<NetworkCounterSample> m_previousNetworkSample;
    bool m_isRefreshing = false;
    std::optional<LocalMonitorHealth> m_lastResourceHealth;
    std::optional<bool> m_lastSwapActive;
    std::optional<quint64> m_lastReportedSwapUsageBytes;
    std::map<QString, bool> m_lastAIApplicationRunning;
    std::unique_ptr<MemoryPressureSource> m_memoryPressureSource;
    std::optional<MemoryPressureState> m_lastMemoryPressureLevel;
    bool m_pendingHistoryRecovery = false;
    bool m_pendingDailyStart = true;

    // History slots (declared after m_env, which they are made from).
    DailyMonitorStore m_historyStore{m_env.historyDirectory, m_env.historyTimeZone};
    std::optional<DailyMonitorLog> m_dailyLog;
    std::optional<QString> m_currentSlotKey;
    std::optional<QDateTime> m_lastPersistedSampleAt;
    std::optional<QDateTime> m_lastPersistenceAttemptAt;
    std::optional<QString> m_lastCleanupSlotKey;
};

}  // namespace tarvel
