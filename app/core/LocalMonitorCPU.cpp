// CPU status and observation episodes of the local monitor: the pipeline's steps for the
// CPU observation tracker, which the monitor will hold beside its other parts.
#include "app/core/LocalMonitor.h"

namespace tarvel {

void LocalMonitor::interruptRunningCPUObservations() {}

void LocalMonitor::interruptCPUTracker() {}

QCoro::Task<> LocalMonitor::refreshCPUStatus(bool)
{
    // The status is read now so the pass waits where it will wait for it; reading
    // its keys arrives with the CPU observations.
    if (auto client = m_env.aiProcessClient)
        co_await client->readCPUStatus();
}

}  // namespace tarvel
