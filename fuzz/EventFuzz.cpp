// One stored event record.
#include "app/core/events/MonitorEvent.h"
#include "fuzz/FuzzJson.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Refused input is a normal outcome; only an event that decodes is written out and decoded
    // again.
    if (const auto event = fuzz::decode<MonitorEvent>(data, size))
        fuzz::expectReadBack<MonitorEvent>(Json(*event).dump());
    return 0;
}
