#include "app/core/texts/TarvelLocalization.h"
#include "platform/UserDefaults.h"
#include "platform/linux/LinuxRunningApplications.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// One check of the AI-application monitor's source on the live process table, with the
// desktop entries already read (the state of every check after the first).
void BM_RunningApplicationsLive(benchmark::State& state)
{
    tarvel::LinuxRunningApplications apps;
    std::size_t found = apps.runningApplications().size();
    for (auto _ : state)
        benchmark::DoNotOptimize(found = apps.runningApplications().size());
    state.counters["applications"] = double(found);
}
BENCHMARK(BM_RunningApplicationsLive)->Unit(benchmark::kMillisecond);

// The first check: reading every installed desktop entry as well.
void BM_RunningApplicationsFirstCheck(benchmark::State& state)
{
    for (auto _ : state) {
        tarvel::LinuxRunningApplications apps;
        benchmark::DoNotOptimize(apps.runningApplications());
    }
}
BENCHMARK(BM_RunningApplicationsFirstCheck)->Unit(benchmark::kMillisecond);

// One text lookup: reads the display-language setting, then the cached table.
void BM_LocalizedLookup(benchmark::State& state)
{
    const QString key = QStringLiteral("稼働中");
    const tarvel::TarvelLocalization text(tarvel::UserDefaults::standard());
    for (auto _ : state)
        benchmark::DoNotOptimize(text.localized(key));
}
BENCHMARK(BM_LocalizedLookup);

}  // namespace
