// The body of an older one-per-day history file, read only to migrate it.
#include "app/core/history/DailyMonitorLog.h"
#include "fuzz/FuzzJson.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto legacy = fuzz::decode<LegacyDailyMonitorLog>(data, size);
    if (!legacy)
        return 0;
    // Its samples are rewritten into slot files as they are.
    DailyMonitorLog log;
    log.slotKey = legacy->dayKey;
    log.samples = legacy->samples;
    if (const auto stored = storedForm(log))
        fuzz::expectReadBack<DailyMonitorLog>(Json(*stored).dump());
    return 0;
}
