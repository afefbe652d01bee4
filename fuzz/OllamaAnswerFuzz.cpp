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
    (void)tarvel::OllamaRunningModelsResponse::decode(bytes);
    return 0;
}
