#pragma once

#include "platform/MemoryPressureSource.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace tarvel {

struct MemoryPressureTimings {
    std::chrono::milliseconds quietPeriod{15000};  // pressure stall: back to normal after this long without events
    std::chrono::milliseconds pollInterval{5000};  // fallback: MemAvailable read this often
};

// Memory pressure from the kernel's pressure-stall information (PSI): two triggers on
// proc/pressure/memory, or where that refuses them, on the memory.pressure file of this
// process's cgroup. "some" tasks
// stalled 100 ms within 2 s raises warning, "all" (full) tasks stalled raises critical, and
// the level goes back once the trigger has been quiet for the quiet period. Where PSI is
// missing or refuses the triggers (old kernel, no permission), it polls MemAvailable instead:
// below 20 % of MemTotal is warning, below 10 % critical.
class LinuxMemoryPressureSource final : public MemoryPressureSource {
    Q_OBJECT
public:
    using Timings = MemoryPressureTimings;

    enum class Mode { stopped, pressureStall, availableMemory };

    explicit LinuxMemoryPressureSource(const QString& root = QStringLiteral("/"), Timings timings = {},
                                       QObject* parent = nullptr);
    ~LinuxMemoryPressureSource() override;

    void resume() override;
    void cancel() override;

    Mode mode() const { return m_mode; }
    // How much longer the level a trigger raised holds without another event; zero when it
    // does not hold.
    std::chrono::milliseconds heldFor(MemoryPressureLevel triggerLevel) const;

    // The kernel reported a stall at the trigger of this level. Called by the trigger's
    // notifier; separate from it so the level logic runs without a kernel.
    void triggerFired(MemoryPressureLevel triggerLevel);

    // The pressure files below root to try triggers on, in order: the system-wide one, then
    // the cgroup-v2 one of this process. The system-wide one comes first because a cgroup's
    // file counts only the stalls of its own tasks, and a mostly sleeping monitor in its own
    // application scope would hardly ever see one.
    static QStringList pressureFiles(const QString& root);
    // The trigger text of a level, with the NUL the kernel expects at its end.
    static QByteArray triggerText(MemoryPressureLevel level);
    // Writes that trigger to an open pressure file; false when the kernel refuses it.
    static bool writeTrigger(int fd, MemoryPressureLevel level);
    // A trigger descriptor whose poll reports an error (its cgroup is gone) gives no more events.
    static bool triggerBroken(int fd);
    // The fallback's level for MemAvailable of MemTotal.
    static MemoryPressureLevel levelForAvailableMemory(quint64 availableBytes, quint64 totalBytes);

private:
    struct Trigger {
        int fd = -1;
        QSocketNotifier* notifier = nullptr;  // a child of the source
        QTimer quiet;
    };

    bool startPressureStall();
    bool placeTriggers(const QString& path);
    void startAvailableMemoryPolling();
    void closeTriggers();
    void triggerActivated(MemoryPressureLevel triggerLevel);
    MemoryPressureLevel stallLevel() const;
    void pollAvailableMemory();
    void deliver(MemoryPressureLevel level);
    void logMode() const;

    QString m_root;
    Timings m_timings;
    QString m_refusal;  // why the last pressure file refused a trigger
    Mode m_mode = Mode::stopped;
    bool m_cancelled = false;
    std::array<Trigger, 2> m_triggers;  // warning, critical
    QTimer m_pollTimer;
    std::optional<MemoryPressureLevel> m_delivered;
};

// Makes a source over the pressure files below root for each start of the local monitor.
MemoryPressureSourceFactory linuxMemoryPressureSources(const QString& root = QStringLiteral("/"));

}  // namespace tarvel
