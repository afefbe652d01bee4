// The body of a 12-hour history slot file, as the store reads and rewrites it.
#include "app/core/history/DailyMonitorLog.h"
#include "app/core/texts/JsonEncoding.h"
#include "fuzz/FuzzJson.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto log = fuzz::decode<DailyMonitorLog>(data, size);
    if (!log)
        return 0;
    // What a save would write: only a log whose dates and numbers have a file form.
    const auto stored = storedForm(*log);
    if (!stored)
        return 0;
    if (const auto text = encodeFiniteJson(Json(*stored)))
        fuzz::expectReadBack<DailyMonitorLog>(text->toStdString());
    return 0;
}
