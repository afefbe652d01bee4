/*
 * Offers two kinds of snapshot through a single D-Bus method, choosing by the name in the request:
 * one reserved name goes to the processor status reader, and the others go to the application
 * sampler.
 */
#include "services/ai-process-sampler/AIProcessSamplerService.h"

#include "platform/SamplingServices.h"
#include "platform/linux/JournalKernelLog.h"
#include "platform/linux/LinuxProcessTable.h"
#include "platform/linux/SysfsThermalPressure.h"

namespace tarvel {

AIProcessSamplerService::AIProcessSamplerService(std::unique_ptr<AIProcessSampler> sampler,
                                                 std::unique_ptr<CPUSystemStatusReader> reader)
    : m_sampler(std::move(sampler)), m_cpuStatusReader(std::move(reader))
{
}

QVariantMap AIProcessSamplerService::readSnapshotFor(const QString& name)
{
    if (name == sampling_services::cpuStatusRequest)
        return m_cpuStatusReader->payload();
    return m_sampler->payload(name);
}

std::vector<DBusServiceListener::Method> AIProcessSamplerService::methods()
{
    // value(0) on an empty argument list gives an invalid QVariant, which becomes an empty name
    // instead of an out-of-range access. The handler captures this, so the service must outlive
    // the listener's use of it.
    return {{sampling_services::aiProcessMethod, QStringLiteral("s"),
             [this](const QVariantList& arguments) { return readSnapshotFor(arguments.value(0).toString()); }}};
}

std::unique_ptr<AIProcessSamplerService> AIProcessSamplerService::forThisMachine(const Clock& clock)
{
    CPUSystemStatusReader::Sources sources;
    // This is null on a machine without thermal zones.
    sources.thermal = SysfsThermalPressure::open();
    sources.kernelLog = std::make_unique<JournalKernelLog>();
    sources.pstoreFolder = QStringLiteral("/var/lib/systemd/pstore");
    // Both parts share the clock, which the caller must keep alive because the sampler stores a
    // reference to it.
    return std::make_unique<AIProcessSamplerService>(
        std::make_unique<AIProcessSampler>(std::make_unique<LinuxProcessTable>(), clock),
        std::make_unique<CPUSystemStatusReader>(std::move(sources), clock));
}

}  // namespace tarvel
