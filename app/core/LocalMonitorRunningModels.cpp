// The snapshot's two application slots and the running-AI list.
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
