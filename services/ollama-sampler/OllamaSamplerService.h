/*
 * Declares the object that owns the Ollama sampler and passes each request for a snapshot on to
 * it, with a factory that wires it up for Linux.
 */
#pragma once

#include "platform/linux/DBusServiceListener.h"
#include "services/ollama-sampler/OllamaProcessSampler.h"

#include <memory>
#include <vector>

namespace tarvel {

// The one service object of the Ollama service.
class OllamaSamplerService {
public:
    // `sampler` must not be null, since `readSnapshot` dereferences it.
    explicit OllamaSamplerService(std::unique_ptr<OllamaProcessSampler> sampler) : m_sampler(std::move(sampler)) {}

    QVariantMap readSnapshot() { return m_sampler->payload(); }
    std::vector<DBusServiceListener::Method> methods();

    static std::unique_ptr<OllamaSamplerService> forThisMachine(const Clock& clock);

private:
    std::unique_ptr<OllamaProcessSampler> m_sampler;
};

}  // namespace tarvel
