// What reading one answer costs the thread that reads it, for each shape a hostile parent or
// Ollama can give a body within the child's 8 MiB cap: parseBoundedJson alone, and the
// child's whole reading of a snapshot answer (decode, then the texts made showable). The
// refused shapes must stop early; the accepted ones show what a full body costs.
#include "app/core/applications/OllamaRunningModels.h"
#include "app/core/applications/RunningModelsCollector.h"
#include "app/link/ChildAnswerTexts.h"
#include "app/link/MonitorAPIBody.h"
#include "app/link/MonitorAPIRecords.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tarvel;

constexpr std::size_t eightMiB = 8 << 20;

// Repeats a part between an opening and a closing text until the body is about `size`.
std::string filled(const std::string& open, const std::string& part, const std::string& close,
                   std::size_t size = eightMiB)
{
    std::string body = open;
    body.reserve(size + part.size() + close.size());
    for (std::size_t i = 0; body.size() + part.size() + close.size() + 1 < size; ++i) {
        if (i)
            body += ',';
        body += part;
    }
    return body + close;
}

std::string distinctKeys()
{
    std::string body = "{";
    for (std::size_t i = 0; body.size() < eightMiB - 16; ++i)
        body += "\"k" + std::to_string(i) + "\":0,";
    return body + "\"end\":0}";
}

// Objects of 60 distinct keys each, the most an object may hold, side by side.
std::string objectsOfKeys()
{
    std::string object = "{";
    for (int i = 0; i < 60; ++i)
        object += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    return filled("[", object + "}", "]");
}

QByteArray validSnapshot()
{
    QFile file(QStringLiteral(TARVEL_SOURCE_DIR "/bench/valid-answers/snapshot"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().trimmed();
}

// The valid snapshot with a host name of about 8 MiB, a direction override first.
QByteArray snapshotWithLongName()
{
    QByteArray body = validSnapshot();
    const QByteArray key = "\"name\":\"";
    const QByteArray name = "\u202e" + QByteArray(qsizetype(eightMiB - std::size_t(body.size()) - 64), 'x');
    return body.replace(body.indexOf(key), key.size(), key + name);
}

const std::string& shape(int which)
{
    static const std::string shapes[] = {
        distinctKeys(),
        objectsOfKeys(),
        std::string(eightMiB, '['),
        filled("[", "\"" + std::string(1 << 20, 'x') + "\"", "]"),
        filled("[", "0", "]"),
        // As many values as are read, each about 32 bytes: the largest body that is built.
        filled("[", "\"" + std::string(30, 'x') + "\"", "]", 240000 * 33),
    };
    return shapes[which];
}

const char* const shapeNames[] = {"DistinctKeys", "ObjectsOf60Keys", "DeepNest", "LongStrings", "ManySmallValues",
                                  "240000Strings"};

void BM_ParseBoundedJson(benchmark::State& state)
{
    const std::string& body = shape(int(state.range(0)));
    state.SetLabel(shapeNames[state.range(0)]);
    bool refused = false;
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(parseBoundedJson(body.data(), body.data() + body.size()));
        } catch (const DecodingError&) {
            refused = true;
        }
    }
    state.counters["refused"] = refused;
    state.counters["MiB"] = double(body.size()) / (1 << 20);
}
BENCHMARK(BM_ParseBoundedJson)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// What the child's poll does with a snapshot answer on its thread.
void readSnapshot(benchmark::State& state, const QByteArray& body)
{
    for (auto _ : state) {
        try {
            MonitorAPISnapshotResponse snapshot = decodeBody<MonitorAPISnapshotResponse>(body);
            makeShowable(snapshot);
            benchmark::DoNotOptimize(snapshot);
        } catch (const DecodingError&) {
            state.SkipWithError("the snapshot did not decode");
            return;
        }
    }
    state.counters["MiB"] = double(body.size()) / (1 << 20);
}
BENCHMARK_CAPTURE(readSnapshot, Valid, validSnapshot())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readSnapshot, HostName8MiB, snapshotWithLongName())->Unit(benchmark::kMillisecond);

// The parent's reading of Ollama's answer: 4 MiB of model entries.
void BM_OllamaAnswer(benchmark::State& state)
{
    const std::string body = filled("{\"models\":[", "{\"name\":\"m\",\"size\":1,\"size_vram\":0}", "]}", 4 << 20);
    const QByteArray bytes(body.data(), qsizetype(body.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(OllamaRunningModelsResponse::decode(bytes, RunningModelsCollector::maximumOllamaRows));
    state.counters["MiB"] = double(body.size()) / (1 << 20);
}
BENCHMARK(BM_OllamaAnswer)->Unit(benchmark::kMillisecond);

}  // namespace
