#pragma once

#include "app/core/LocalMonitorSnapshot.h"
#include "platform/SystemMetrics.h"

#include <QDateTime>

#include <memory>
#include <optional>
#include <vector>

namespace tarvel {

class HostInfo;

// The machine-wide figures of one measurement: processor and network counters turned into
// rates against the previous reading, memory, storage and swap use, and the host's facts.
class MonitorSampler {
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
    struct NetworkRates {
        double download = 0;
        double upload = 0;
    };
    struct UsagePair {
        quint64 used = 0;
        quint64 total = 0;
    };
    // The rates of one reading of the counters.
    struct CounterRates {
        double cpuUsage = 0;
        NetworkRates network;
        bool cpuSampleAvailable = false;
    };

    static constexpr int historyLength = 30;

    // The host must outlive the sampler.
    MonitorSampler(std::shared_ptr<SystemMetrics> metrics, const HostInfo& host);

    // Reads the processor and network counters at `now`; the rates are against the previous
    // reading, which this one replaces (also when it failed).
    CounterRates readCounters(const QDateTime& now);

    // The measurement at `now` from the rates just read and the memory, storage and swap use
    // read now; its short histories continue those of `previous`. The application slots, the
    // memory-pressure level and the availability are the caller's to set.
    LocalMonitorSnapshot measure(const QDateTime& now, const CounterRates& rates, LocalMonitorSnapshot previous);

    // Busy share of the processor time between two readings: 0 without both or when no time passed.
    static double cpuUsage(const std::optional<CPUCounterSample>& from, const std::optional<CPUCounterSample>& to);
    // Bytes per second; a counter that went down belongs to a recreated interface and gives 0.
    static NetworkRates networkRates(const std::optional<NetworkCounterSample>& from,
                                     const std::optional<NetworkCounterSample>& to);
    static std::vector<double> appendingHistoryValue(double value, std::vector<double> series);

    std::optional<CPUCounterSample> readCPUCounters();
    std::optional<NetworkCounterSample> readNetworkCounters(const QDateTime& now);
    UsagePair readMemoryUsage();
    UsagePair readStorageUsage();
    UsagePair readSwapUsage();

private:
    std::shared_ptr<SystemMetrics> m_metrics;
    const HostInfo& m_host;
    std::optional<CPUCounterSample> m_previousCPUSample;
    std::optional<NetworkCounterSample> m_previousNetworkSample;
};

}  // namespace tarvel
