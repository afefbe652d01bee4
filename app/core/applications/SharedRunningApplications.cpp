/*
 * Hands out a stored copy of the source's application list while it is young enough, and asks the
 * source again otherwise.
 */
#include "app/core/applications/SharedRunningApplications.h"

namespace tarvel {

SharedRunningApplications::SharedRunningApplications(std::shared_ptr<RunningApplications> source, const Clock& clock)
    : m_source(std::move(source)), m_clock(clock)
{
}

std::vector<RunningApplication> SharedRunningApplications::runningApplications()
{
    const QDateTime now = m_clock.now();
    if (m_walkedAt) {
        const qint64 age = m_walkedAt->msecsTo(now);
        // The limit itself is excluded: at 1499 ms the list is reused, at 1500 ms it is read anew.
        if (age >= 0 && double(age) / 1000.0 < maxAgeSeconds)
            return m_applications;
    }
    m_applications = m_source->runningApplications();
    m_walkedAt = now;
    return m_applications;
}

}  // namespace tarvel
