// The CPU observation an event may carry.
#include "app/core/cpu/CPUObservation.h"
#include "fuzz/FuzzJson.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (const auto observation = fuzz::decode<CPUObservation>(data, size))
        fuzz::expectReadBack<CPUObservation>(Json(*observation).dump());
    return 0;
}
