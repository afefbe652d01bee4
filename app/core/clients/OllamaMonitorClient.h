#pragma once

#include "app/core/clients/AIProcessMonitorClient.h"

namespace tarvel {

// The Ollama service answers with the same five figures as the AI-process service.
using OllamaMonitorSnapshot = AIProcessMonitorSnapshot;

// Asks the Ollama sampling service. Every failure reaches the caller as no result.
class OllamaMonitorClient {
public:
    virtual ~OllamaMonitorClient() = default;
    virtual QCoro::Task<std::optional<OllamaMonitorSnapshot>> readSnapshot() = 0;
};

}  // namespace tarvel
