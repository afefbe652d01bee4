#pragma once

#include <QtGlobal>

#include <optional>

namespace tarvel {

// What one process has used so far: its CPU time and its resident memory.
struct ProcessUsageReading {
    quint64 cpuTime = 0;  // nanoseconds of user plus system time
    quint64 residentBytes = 0;
};

// Reads the usage of one process of the user's own, such as an application's main process.
class ProcessUsage {
public:
    virtual ~ProcessUsage() = default;
    // None when the process is gone or cannot be read.
    virtual std::optional<ProcessUsageReading> read(qint64 processIdentifier) = 0;
};

}  // namespace tarvel
