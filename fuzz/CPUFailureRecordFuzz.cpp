// libFuzzer target for the failure-report parser: any bytes, as either kind of report file,
// must give a record or nothing, never a crash.
#include "services/ai-process-sampler/CPUFailureRecord.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bool isPanicFile : {false, true}) {
        if (const auto record = tarvel::CPUFailureRecord::parse(bytes, QStringLiteral("fuzz.ips"), isPanicFile)) {
            if (record->reason != u"watchdog" && record->reason != u"machineCheck")
                __builtin_trap();
            if (!record->timestamp.isValid())
                __builtin_trap();
        }
    }
    return 0;
}
