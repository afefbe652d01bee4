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

void BM_ProcessorTicks(benchmark::State& state)
{
    LinuxSystemMetrics metrics;
    for (auto _ : state)
        benchmark::DoNotOptimize(metrics.processorTicks());
}
BENCHMARK(BM_ProcessorTicks);

void BM_InterfaceCounters(benchmark::State& state)
{
    LinuxSystemMetrics metrics;
    for (auto _ : state)
        benchmark::DoNotOptimize(metrics.interfaceCounters());
}
BENCHMARK(BM_InterfaceCounters);

void BM_MemoryStatistics(benchmark::State& state)
{
    LinuxSystemMetrics metrics;
    for (auto _ : state)
        benchmark::DoNotOptimize(metrics.memoryStatistics());
}
BENCHMARK(BM_MemoryStatistics);

void BM_SwapUsage(benchmark::State& state)
{
    LinuxSystemMetrics metrics;
    for (auto _ : state)
        benchmark::DoNotOptimize(metrics.swapUsage());
}
BENCHMARK(BM_SwapUsage);

void BM_FileSystemCapacity(benchmark::State& state)
{
    LinuxSystemMetrics metrics;
    for (auto _ : state)
        benchmark::DoNotOptimize(metrics.fileSystemCapacity(rootFolder));
}
BENCHMARK(BM_FileSystemCapacity);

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
