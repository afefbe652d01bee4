/*
 * Runs the AI process sampling service: the callback builds the one service object on the system
 * clock, and the result of `runSamplerService` becomes the exit code.
 */
#include "platform/SamplingServices.h"
#include "services/ai-process-sampler/AIProcessSamplerService.h"
#include "services/common/SamplerServiceMain.h"

int main(int argc, char* argv[])
{
    using namespace tarvel;
    // Declared outside the callback, so that the object outlives it while its methods are being
    // served.
    std::unique_ptr<AIProcessSamplerService> service;
    return runSamplerService(argc, argv, sampling_services::aiProcessServiceName, sampling_services::aiProcessProtocol,
                             [&] {
                                 service = AIProcessSamplerService::forThisMachine(Clock::system());
                                 return service->methods();
                             });
}
