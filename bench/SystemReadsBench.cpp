// The system reads of one local-monitor measurement on this machine, together and alone.
#include "platform/linux/LinuxSystemMetrics.h"

#include <QFile>

#include <benchmark/benchmark.h>

namespace {

using tarvel::LinuxSystemMetrics;

const QString rootFolder = QStringLiteral("/");

void BM_OneMeasurement(benchmark::State& state)
{
    LinuxSystemMetrics metrics;
    for (auto _ : state) {
        benchmark::DoNotOptimize(metrics.processorTicks());
        benchmark::DoNotOptimize(metrics.interfaceCounters());
        benchmark::DoNotOptimize(metrics.memoryStatistics());
        benchmark::DoNotOptimize(metrics.swapUsage());
        benchmark::DoNotOptimize(metrics.fileSystemCapacity(rootFolder));
    }
}
BENCHMARK(BM_OneMeasurement);

// Each read alone, on one reader kept across iterations as the program keeps it.
template <typename Read>
void BM_Read(benchmark::State& state, Read read)
{
    LinuxSystemMetrics metrics;
    for (auto _ : state)
        benchmark::DoNotOptimize(read(metrics));
}
BENCHMARK_CAPTURE(BM_Read, ProcessorTicks, [](LinuxSystemMetrics& m) { return m.processorTicks(); });
BENCHMARK_CAPTURE(BM_Read, InterfaceCounters, [](LinuxSystemMetrics& m) { return m.interfaceCounters(); });
BENCHMARK_CAPTURE(BM_Read, MemoryStatistics, [](LinuxSystemMetrics& m) { return m.memoryStatistics(); });
BENCHMARK_CAPTURE(BM_Read, SwapUsage, [](LinuxSystemMetrics& m) { return m.swapUsage(); });
BENCHMARK_CAPTURE(BM_Read, FileSystemCapacity, [](LinuxSystemMetrics& m) { return m.fileSystemCapacity(rootFolder); });

// A fresh reader per measurement: what it costs not to keep the buffers between passes.
void BM_OneMeasurementColdReader(benchmark::State& state)
{
    for (auto _ : state) {
        LinuxSystemMetrics metrics;
        benchmark::DoNotOptimize(metrics.processorTicks());
        benchmark::DoNotOptimize(metrics.interfaceCounters());
        benchmark::DoNotOptimize(metrics.memoryStatistics());
        benchmark::DoNotOptimize(metrics.swapUsage());
        benchmark::DoNotOptimize(metrics.fileSystemCapacity(rootFolder));
    }
}
BENCHMARK(BM_OneMeasurementColdReader);

// proc/meminfo read through QFile (without even parsing it), to set against
// BM_MemoryStatistics: the plain open/read of the readers costs less.
void BM_MeminfoThroughQFile(benchmark::State& state)
{
    for (auto _ : state) {
        QFile file(QStringLiteral("/proc/meminfo"));
        if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            benchmark::DoNotOptimize(file.readAll());
    }
}
BENCHMARK(BM_MeminfoThroughQFile);

}  // namespace
