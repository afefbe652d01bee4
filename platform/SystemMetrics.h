#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tarvel {

// Cumulative scheduler ticks of one processor since boot.
struct ProcessorTicks {
    quint64 user = 0;    // user + nice-less user time
    quint64 system = 0;  // kernel time, interrupts and stolen time included
    quint64 idle = 0;    // idle time, I/O wait included
    quint64 nice = 0;
};

// Cumulative byte counters of one network interface. 64-bit, so they do not wrap;
// a value that goes down means the interface was recreated.
struct InterfaceCounters {
    QString name;
    bool isLoopback = false;
    quint64 receivedBytes = 0;
    quint64 sentBytes = 0;
};

struct MemoryStatistics {
    quint64 totalBytes = 0;      // physical memory
    quint64 availableBytes = 0;  // memory that can be handed out without swapping
};

struct SwapUsage {
    quint64 totalBytes = 0;
    quint64 usedBytes = 0;
};

struct FileSystemCapacity {
    quint64 totalBytes = 0;
    quint64 freeBytes = 0;  // free to an unprivileged user
};

// The system counters the local sampler reads every 2 seconds. Each call is one
// short read; none throws, an unreadable source gives no value.
class SystemMetrics {
public:
    virtual ~SystemMetrics() = default;

    virtual std::optional<std::vector<ProcessorTicks>> processorTicks() = 0;
    virtual std::optional<std::vector<InterfaceCounters>> interfaceCounters() = 0;
    virtual std::optional<MemoryStatistics> memoryStatistics() = 0;
    virtual std::optional<SwapUsage> swapUsage() = 0;
    virtual std::optional<FileSystemCapacity> fileSystemCapacity(const QString& path) = 0;
};

}  // namespace tarvel
