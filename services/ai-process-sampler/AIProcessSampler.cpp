/*
 * Answers a request name with the state of one watched application. A known name is first looked
 * up in its cached answer; if that is no longer usable, its processes are sampled, a version is
 * chosen and the name's own state builds the reply from them. The process table and the census are
 * shared by all names, while the cached answers and earlier samples are kept per name. The lock
 * covers the whole path, so requests run one after another.
 */
#include "services/ai-process-sampler/AIProcessSampler.h"

#include "platform/SamplingServices.h"
#include "platform/WatchedAIApplications.h"

namespace tarvel {

namespace {

QSet<QString> names(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

}  // namespace

const std::map<QString, AIProcessSampler::ProcessDefinition>& AIProcessSampler::definitions()
{
    // Built on the first call and then shared; C++ makes the initialisation of a local static safe
    // between threads. Applications with an empty request name cannot be asked for and get no
    // entry.
    static const std::map<QString, ProcessDefinition> table = [] {
        std::map<QString, ProcessDefinition> definitions;
        for (const WatchedAIApplication& application : WatchedAIApplications::all()) {
            if (!application.serviceRequest.isEmpty())
                definitions[application.serviceRequest] = {names(application.processNames),
                                                           names(application.processNamePrefixes),
                                                           names(application.versionProcessNames)};
        }
        return definitions;
    }();
    return table;
}

// The census is constructed from the table, so m_processes must stay declared before m_census. The
// clock is held by reference and must outlive the sampler.
AIProcessSampler::AIProcessSampler(std::unique_ptr<ProcessTable> processes, const Clock& clock)
    : m_processes(std::move(processes)), m_census(*m_processes, minimumSampleInterval), m_clock(clock)
{
}

QVariantMap AIProcessSampler::unknownNamePayload()
{
    // Integer zeros: the reader takes whatever number it finds.
    return {
        {sampling_services::reply::isRunning, false},
        {sampling_services::reply::isAvailable, false},
        {sampling_services::reply::applicationVersion, QString()},
        {sampling_services::reply::cpuUsage, 0},
        {sampling_services::reply::memoryBytes, 0},
    };
}

QVariantMap AIProcessSampler::payload(const QString& name)
{
    QMutexLocker locker(&m_lock);
    const auto definition = definitions().find(name);
    // Unknown names leave before m_states is indexed, since indexing creates an entry and
    // arbitrary names would make the map grow.
    if (definition == definitions().end())
        return unknownNamePayload();

    // One time serves the cache check, the census and the new answer, so they all agree on when
    // the sample was taken.
    const QDateTime now = m_clock.now();
    SamplingState& state = m_states[name];
    if (auto cached = state.cachedAnswer(now, minimumSampleInterval))
        return *cached;
    auto samples = sampleProcesses(definition->second, now);
    // The version has to be chosen before the next line moves the samples away.
    const QString version = versionOf(samples, definition->second);
    return state.answer(std::move(samples), now, version);
}

std::map<qint64, AIProcessSampler::ProcessSample> AIProcessSampler::sampleProcesses(const ProcessDefinition& definition,
                                                                                   const QDateTime& now)
{
    std::map<qint64, ProcessSample> samples;
    for (const qint64 pid :
         m_census.candidates(now, definition.allowedProcessNames, definition.allowedProcessNamePrefixes)) {
        const auto lower = m_census.name(pid);
        if (!lower)
            continue;
        // An exact name is tried first, then the prefixes until one matches. Both sets are in
        // lower case, as the census name is expected to be.
        bool belongs = definition.allowedProcessNames.contains(*lower);
        for (auto prefix = definition.allowedProcessNamePrefixes.begin();
             !belongs && prefix != definition.allowedProcessNamePrefixes.end(); ++prefix)
            belongs = lower->startsWith(*prefix);
        if (!belongs)
            continue;
        const auto usage = m_processes->usage(pid);
        // A process whose usage cannot be read is left out entirely, so it adds neither memory nor
        // a version.
        if (!usage)
            continue;
        samples[pid] = ProcessSample{*lower, usage->cpuTimeNanoseconds, usage->footprintBytes,
                                     m_census.applicationVersion(pid)};
    }
    return samples;
}

QString AIProcessSampler::versionOf(const std::map<qint64, ProcessSample>& samples, const ProcessDefinition& definition)
{
    // Samples are examined in process-id order.
    for (const auto& [pid, sample] : samples) {
        // Only the preferred process with the lowest id is asked. If process 40 is a helper with
        // version 1 and process 52 is preferred with version 2, the result is 2; if 52 has no
        // version, the search below returns 1 from process 40.
        if (definition.preferredVersionProcessNames.contains(sample.processName)) {
            if (sample.version)
                return *sample.version;
            break;
        }
    }
    for (const auto& [pid, sample] : samples) {
        if (sample.version)
            return *sample.version;
    }
    return QString();
}

}  // namespace tarvel
