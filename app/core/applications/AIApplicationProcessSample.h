#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <optional>

namespace tarvel {

// The CPU time of an application's main process at one moment, kept between runs so the
// next sample can turn the difference into a share of the machine.
struct AIApplicationProcessSample {
    qint32 processIdentifier = 0;
    quint64 cpuTime = 0;  // nanoseconds of user plus system time
    QDateTime time;

    // The share of all processors (0…1) the process used since an earlier sample: 0 without
    // one or when it was of another process; gaps under 0.1 s count as 0.1 s, and processor
    // counts below 2 as 1.
    double cpuUsage(const std::optional<AIApplicationProcessSample>& since, int processorCount) const;
};

}  // namespace tarvel
