#pragma once

#include "platform/Clock.h"
#include "platform/ProcessTable.h"
#include "services/common/ProcessCensus.h"
#include "services/common/ProcessSamplingState.h"

#include <QDateTime>
#include <QMutex>
#include <QVariantMap>

#include <map>
#include <memory>
#include <optional>

namespace tarvel {

// Answers the Ollama service: whether model runner processes of a local Ollama run, and
// their CPU rate and memory together. Runners are "llama-server" processes, and on Linux
// also Ollama's own ("ollama runner ...", older releases "ollama_llama_server"); the
// "ollama serve" daemon is not one. The answer is kept for 5 seconds; the rate comes from
// the previous sample. Only processes whose short name can be a runner's are read further.
// All state sits under one lock held for a whole request.
class OllamaProcessSampler {
public:
    struct ProcessSample {
        quint64 cpuTime = 0;  // nanoseconds
        quint64 memoryBytes = 0;
    };

    static constexpr double minimumSampleInterval = 5.0;

    OllamaProcessSampler(std::unique_ptr<ProcessTable> processes, const Clock& clock);

    // The application reply. Safe from several threads at once.
    QVariantMap payload();

private:
    std::map<qint64, ProcessSample> sampleProcesses(const QDateTime& now);
    bool isRunner(qint64 pid, const QString& lowerCaseName);

    QMutex m_lock;
    std::unique_ptr<ProcessTable> m_processes;
    ProcessCensus m_census;
    const Clock& m_clock;
    ProcessSamplingState<ProcessSample> m_state;
};

}  // namespace tarvel
