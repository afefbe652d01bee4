#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <algorithm>
#include <map>
#include <optional>

namespace tarvel {

// CPU-seconds per wall-clock second of a set of processes between two samples, from their
// cumulative CPU times by process id. A process that is new in the current sample, or whose
// time went down (its id was reused), adds nothing. No previous sample gives 0; the interval
// counts as at least 0.1 s; the result is never negative.
template <typename Sample>
double processCPURate(const std::map<qint64, Sample>& previous, const std::optional<QDateTime>& previousDate,
                      const std::map<qint64, Sample>& current, const QDateTime& now)
{
    if (!previousDate)
        return 0;
    const double elapsed = std::max(0.1, double(previousDate->msecsTo(now)) / 1000.0);
    quint64 nanoseconds = 0;
    for (const auto& [pid, sample] : current) {
        const auto before = previous.find(pid);
        if (before != previous.end() && sample.cpuTime >= before->second.cpuTime)
            nanoseconds += sample.cpuTime - before->second.cpuTime;
    }
    const double rate = double(nanoseconds) / 1'000'000'000.0 / elapsed;
    return rate > 0 ? rate : 0;
}

}  // namespace tarvel
