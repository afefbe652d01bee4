/*
 * Exposes the sampler's snapshot as the single method of the Ollama service and builds the service
 * on the Linux process table.
 */
#include "services/ollama-sampler/OllamaSamplerService.h"

#include "platform/SamplingServices.h"
#include "platform/linux/LinuxProcessTable.h"

namespace tarvel {

std::vector<DBusServiceListener::Method> OllamaSamplerService::methods()
{
    // The lambda holds `this`, so the service object has to outlive the use of its methods.
    return {{sampling_services::ollamaMethod, QString(), [this](const QVariantList&) { return readSnapshot(); }}};
}

std::unique_ptr<OllamaSamplerService> OllamaSamplerService::forThisMachine(const Clock& clock)
{
    return std::make_unique<OllamaSamplerService>(
        std::make_unique<OllamaProcessSampler>(std::make_unique<LinuxProcessTable>(), clock));
}

}  // namespace tarvel
