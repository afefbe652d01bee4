// The parent's reading of a local Ollama's GET /api/ps answer: any bytes decode to a list of
// models or to nothing, never anything else.
#include "app/core/applications/OllamaRunningModels.h"
#include "app/core/applications/RunningModelsCollector.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The query takes no more than this from the server.
    if (size > std::size_t(tarvel::RunningModelsCollector::ollamaBodyLimit))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto answer = tarvel::OllamaRunningModelsResponse::decode(bytes, tarvel::RunningModelsCollector::maximumOllamaRows);
    // Whatever the answer holds, no more than the rows shown are kept.
    if (answer && answer->models.size() > tarvel::RunningModelsCollector::maximumOllamaRows)
        __builtin_trap();
    return 0;
}
