#pragma once

#include "platform/linux/DBusServiceListener.h"
#include "services/ai-process-sampler/AIProcessSampler.h"
#include "services/ai-process-sampler/CPUSystemStatusReader.h"

#include <memory>
#include <vector>

namespace tarvel {

// The one service object of the AI-process service: "_CPUStatus" goes to the CPU status
// reader, every other name to the process sampler. Each has its own lock, so a status scan
// never holds up an application request.
class AIProcessSamplerService {
public:
    AIProcessSamplerService(std::unique_ptr<AIProcessSampler> sampler, std::unique_ptr<CPUSystemStatusReader> reader);

    QVariantMap readSnapshotFor(const QString& name);
    // The exported method, answering through this object.
    std::vector<DBusServiceListener::Method> methods();

    // The sampler and reader over this machine.
    static std::unique_ptr<AIProcessSamplerService> forThisMachine(const Clock& clock);

private:
    std::unique_ptr<AIProcessSampler> m_sampler;
    std::unique_ptr<CPUSystemStatusReader> m_cpuStatusReader;
};

}  // namespace tarvel
