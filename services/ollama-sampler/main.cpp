/*
 * Runs the Ollama sampling service, with a callback that builds the service object and returns its
 * methods to serve.
 */
#include "platform/SamplingServices.h"
#include "services/common/SamplerServiceMain.h"
#include "services/ollama-sampler/OllamaSamplerService.h"

int main(int argc, char* argv[])
{
    using namespace tarvel;
    // Lives outside the callback because the returned methods point into the object.
    std::unique_ptr<OllamaSamplerService> service;
    return runSamplerService(argc, argv, sampling_services::ollamaServiceName, sampling_services::ollamaProtocol, [&] {
        service = OllamaSamplerService::forThisMachine(Clock::system());
        return service->methods();
    });
}
