#pragma once

#include "platform/SamplingServices.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <QtGlobal>

#include <algorithm>
#include <map>
#include <optional>

namespace tarvel {

// What a process sampler keeps of one application between requests: the processes of the
// last fresh sample with its time, and the answer built then. Sample needs cpuTime
// (nanoseconds) and memoryBytes.
template <typename Sample>
struct ProcessSamplingState {
    std::map<qint64, Sample> previous;
    std::optional<QDateTime> previousDate;
    std::optional<QVariantMap> cachedPayload;

    // The answer of a fresh sample less than interval seconds before now. A clock set back
    // keeps it until the clock has passed that sample by the interval again.
    std::optional<QVariantMap> cachedAnswer(const QDateTime& now, double interval) const
    {
        if (previousDate && cachedPayload && double(previousDate->msecsTo(now)) / 1000.0 < interval)
            return cachedPayload;
        return std::nullopt;
    }

    // CPU-seconds per wall-clock second since the previous sample. A process that is new, or
    // whose time went down (its id was reused), adds nothing. No previous sample gives 0; the
    // interval counts as at least 0.1 s; the result is never negative.
    double cpuRate(const std::map<qint64, Sample>& current, const QDateTime& now) const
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

    // Builds the answer of a fresh sample and keeps it, with the sample, for the next request.
    QVariantMap answer(std::map<qint64, Sample> current, const QDateTime& now, const QString& version)
    {
        quint64 memoryBytes = 0;
        for (const auto& [pid, sample] : current)
            memoryBytes += sample.memoryBytes;
        const QVariantMap reply = {
            {sampling_services::reply::isRunning, !current.empty()},
            {sampling_services::reply::isAvailable, true},
            {sampling_services::reply::applicationVersion, version},
            {sampling_services::reply::cpuUsage, cpuRate(current, now)},
            {sampling_services::reply::memoryBytes, memoryBytes},
        };
        previous = std::move(current);
        previousDate = now;
        cachedPayload = reply;
        return reply;
    }
};

}  // namespace tarvel
