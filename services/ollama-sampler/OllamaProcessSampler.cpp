#include "services/ollama-sampler/OllamaProcessSampler.h"

namespace tarvel {

OllamaProcessSampler::OllamaProcessSampler(std::unique_ptr<ProcessTable> processes, const Clock& clock)
    : m_processes(std::move(processes)), m_clock(clock)
{
}

QVariantMap OllamaProcessSampler::payload()
{
    QMutexLocker locker(&m_lock);
    const QDateTime now = m_clock.now();
    if (auto cached = m_state.cachedAnswer(now, minimumSampleInterval))
        return *cached;
    // No versions: a runner belongs to whichever Ollama started it.
    return m_state.answer(sampleProcesses(), now, QString());
}

bool OllamaProcessSampler::isRunner(qint64 pid, const QString& lowerCaseName)
{
    if (lowerCaseName == u"llama-server" || lowerCaseName == u"ollama_llama_server")
        return true;
    return lowerCaseName == u"ollama" && m_processes->firstArgument(pid) == u"runner";
}

std::map<qint64, OllamaProcessSampler::ProcessSample> OllamaProcessSampler::sampleProcesses()
{
    std::map<qint64, ProcessSample> samples;
    for (const qint64 pid : m_processes->processIdentifiers()) {
        const auto name = m_processes->processName(pid);
        if (!name || !isRunner(pid, name->toLower()))
            continue;
        if (const auto usage = m_processes->usage(pid))
            samples[pid] = ProcessSample{usage->cpuTimeNanoseconds, usage->footprintBytes};
    }
    return samples;
}

}  // namespace tarvel
