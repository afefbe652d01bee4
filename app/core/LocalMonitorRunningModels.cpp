// The snapshot's two application slots and the running-AI list: the pipeline's steps for the
// running-models collector, which the monitor will hold beside its other parts.
#include "app/core/LocalMonitor.h"

namespace tarvel {

QCoro::Task<AIApplicationSnapshot> LocalMonitor::readCodexServiceSnapshot()
{
    co_return AIApplicationSnapshot::notRunning(QStringLiteral("Codex (Service)"));
}

QCoro::Task<AIApplicationSnapshot> LocalMonitor::readOllamaApplicationSnapshot()
{
    co_return AIApplicationSnapshot::notRunning(QStringLiteral("Ollama"));
}

void LocalMonitor::startRunningModelsRefresh(const AIApplicationSnapshot&) {}

}  // namespace tarvel
