#include "services/ollama-sampler/OllamaProcessSampler.h"

#include "services/common/ProcessCPURate.h"

namespace tarvel {

OllamaProcessSampler::OllamaProcessSampler(std::unique_ptr<ProcessTable> processes, const Clock& clock)
    : m_processes(std::move(processes)), m_clock(clock)
{
}

QVariantMap OllamaProcessSampler::payload()
{
    QMutexLocker locker(&m_lock);
    const QDateTime now = m_clock.now();
    if (m_previousDate && m_cachedPayload && double(m_previousDate->msecsTo(now)) / 1000.0 < minimumSampleInterval)
        return *m_cachedPayload;

    auto samples = sampleProcesses();
    const double cpuUsage = processCPURate(m_previous, m_previousDate, samples, now);
    quint64 memoryBytes = 0;
    for (const auto& [pid, sample] : samples)
        memoryBytes += sample.memoryBytes;
    const QVariantMap reply = {
        {QStringLiteral("isRunning"), !samples.empty()},
        {QStringLiteral("isAvailable"), true},
        {QStringLiteral("applicationVersion"), QString()},
        {QStringLiteral("cpuUsage"), cpuUsage},
        {QStringLiteral("memoryBytes"), memoryBytes},
    };
    m_previous = std::move(samples);
    m_previousDate = now;
    m_cachedPayload = reply;
    return reply;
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
