#pragma once

#include "platform/Clock.h"
#include "platform/ProcessTable.h"
#include "services/common/ProcessCensus.h"
#include "services/common/ProcessSamplingState.h"

#include <QDateTime>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>
#include <optional>

namespace tarvel {

// Answers the application requests of the AI-process service: whether the named AI desktop
// application runs, its processes' CPU rate and memory together, and its version. Each
// name's answer is kept for 5 seconds; the rate comes from the previous sample of the same
// name. Every name asked shares what is known of the process table: a process is read
// beyond its short name only when that name can be one of an application's. All state sits
// under one lock held for a whole request.
class AIProcessSampler {
public:
    struct ProcessDefinition {
        QSet<QString> allowedProcessNames;          // lower case
        QSet<QString> allowedProcessNamePrefixes;   // lower case
        QSet<QString> preferredVersionProcessNames; // lower case
    };
    struct ProcessSample {
        QString processName;  // lower case
        quint64 cpuTime = 0;  // nanoseconds
        quint64 memoryBytes = 0;
        std::optional<QString> version;
    };
    using SamplingState = ProcessSamplingState<ProcessSample>;

    static constexpr double minimumSampleInterval = 5.0;

    AIProcessSampler(std::unique_ptr<ProcessTable> processes, const Clock& clock);

    // The application reply for a request name. Safe from several threads at once.
    QVariantMap payload(const QString& name);

    // The reply to a name the service does not know.
    static QVariantMap unknownNamePayload();
    static const std::map<QString, ProcessDefinition>& definitions();

private:
    std::map<qint64, ProcessSample> sampleProcesses(const ProcessDefinition& definition, const QDateTime& now);
    static QString versionOf(const std::map<qint64, ProcessSample>& samples, const ProcessDefinition& definition);

    QMutex m_lock;
    std::unique_ptr<ProcessTable> m_processes;
    ProcessCensus m_census;
    const Clock& m_clock;
    std::map<QString, SamplingState> m_states;
};

}  // namespace tarvel
