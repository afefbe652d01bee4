/*
 * Finds the Ollama runner processes and turns their usage into one reply. A request first tries
 * the kept answer; failing that, the census proposes processes by short name, the full name and
 * first argument decide which are runners, and their usage goes to the state, which works out the
 * rate and keeps the reply.
 */
#include "services/ollama-sampler/OllamaProcessSampler.h"

#include "platform/WatchedAIApplications.h"

#include <QStringList>

namespace tarvel {

// The census holds a reference to the process table, so `m_processes` has to be initialised before
// `m_census`.
OllamaProcessSampler::OllamaProcessSampler(std::unique_ptr<ProcessTable> processes, const Clock& clock)
    : m_processes(std::move(processes)), m_census(*m_processes, minimumSampleInterval), m_clock(clock)
{
}

QVariantMap OllamaProcessSampler::payload()
{
    QMutexLocker locker(&m_lock);
    const QDateTime now = m_clock.now();
    // The kept answer and the listing expire after the same 5 s and are dated with the same `now`,
    // so each fresh sample also lists the processes anew.
    if (auto cached = m_state.cachedAnswer(now, minimumSampleInterval))
        return *cached;
    // No versions: a runner belongs to whichever Ollama started it.
    return m_state.answer(sampleProcesses(now), now, QString());
}

namespace {

// Programs that are always runners, and Ollama's own programs, runners when started as one.
const QStringList& runnerPrograms() { return WatchedAIApplications::ollama().runnerProcessNames; }
const QStringList& ollamaPrograms() { return WatchedAIApplications::ollama().processNames; }

}  // namespace

bool OllamaProcessSampler::isRunner(qint64 pid, const QString& lowerCaseName)
{
    if (runnerPrograms().contains(lowerCaseName))
        return true;
    // The first argument is read only for Ollama's own programs: "ollama runner" passes, "ollama
    // serve" does not.
    return ollamaPrograms().contains(lowerCaseName) && m_census.firstArgument(pid) == u"runner";
}

std::map<qint64, OllamaProcessSampler::ProcessSample> OllamaProcessSampler::sampleProcesses(const QDateTime& now)
{
    static const QStringList watched = runnerPrograms() + ollamaPrograms();
    std::map<qint64, ProcessSample> samples;
    for (const qint64 pid : m_census.candidates(now, watched, QStringList())) {
        const auto name = m_census.name(pid);
        if (!name || !isRunner(pid, *name))
            continue;
        // A process whose usage cannot be read is left out, so it neither counts as running nor
        // adds to the sums.
        if (const auto usage = m_processes->usage(pid))
            samples[pid] = ProcessSample{usage->cpuTimeNanoseconds, usage->footprintBytes};
    }
    return samples;
}

}  // namespace tarvel
