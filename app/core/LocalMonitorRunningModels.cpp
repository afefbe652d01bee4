// The snapshot's two application slots and the running-AI list: the pipeline's steps for the
// running-models collector the monitor holds.
#include "app/core/LocalMonitor.h"

namespace tarvel {

RunningModelsEnvironment LocalMonitor::runningModelsEnvironment()
{
    RunningModelsEnvironment env;
    env.aiProcessClient = m_env.aiProcessClient;
    env.ollamaClient = m_env.ollamaClient;
    env.runningApplications = m_env.runningApplications;
    env.processUsage = m_env.processUsage;
    env.clock = m_env.clock;
    env.processorCount = m_env.host->processorCount();
    // Read when a run builds its rows, so it is the snapshot published by then.
    env.publishedSnapshot = [this]() -> const LocalMonitorSnapshot& { return m_snapshot; };
    env.ollamaBaseURL = m_env.ollamaBaseURL;
    return env;
}

QCoro::Task<AIApplicationSnapshot> LocalMonitor::readCodexServiceSnapshot()
{
    return m_collector.readCodexServiceSnapshot();
}

QCoro::Task<AIApplicationSnapshot> LocalMonitor::readOllamaApplicationSnapshot()
{
    return m_collector.readOllamaApplicationSnapshot();
}

void LocalMonitor::startRunningModelsRefresh(const AIApplicationSnapshot& ollama)
{
    // Not awaited: a run waits for six service answers and the Ollama server, and each run
    // publishes its list when it ends, whether or not a later one has started.
    m_collector.startRunningModelsRefresh(ollama);
}

void LocalMonitor::publishRunningModels(const std::vector<RunningAIModel>& models)
{
    m_runningModels = models;
    m_snapshot.runningModels = models;
    emit runningModelsChanged();
    emit snapshotChanged();
}

}  // namespace tarvel
