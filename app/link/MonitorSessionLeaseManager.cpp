/*
 * Keeps two maps by client key, one of running leases and one of block end times, and decides each
 * request from them. Admission drops what has lapsed, then looks for a block, then for an existing
 * lease, and only then for room for a new one.
 */
#include "app/link/MonitorSessionLeaseManager.h"

#include <algorithm>

namespace tarvel {

namespace {

// Whole milliseconds from `from` to `to`; dates are compared at the clock's resolution.
qint64 millisecondsBetween(const QDateTime& from, const QDateTime& to)
{
    return to.toMSecsSinceEpoch() - from.toMSecsSinceEpoch();
}

}  // namespace

void MonitorSessionLeaseManager::prune(const QDateTime& now)
{
    std::erase_if(m_leases, [&](const auto& entry) {
        return millisecondsBetween(entry.second.lastActivity, now) >= idleTimeoutSeconds * 1000;
    });
    std::erase_if(m_blockedUntil, [&](const auto& entry) { return entry.second <= now; });
}

MonitorSessionAdmission MonitorSessionLeaseManager::admit(const QString& clientKey, const QDateTime& now,
                                                          int sessionLimit, bool allowsLongSession)
{
    // Pruning comes first so that leases gone idle do not count against the limit below.
    prune(now);

    if (const auto block = m_blockedUntil.find(clientKey); block != m_blockedUntil.end()) {
        if (block->second > now)
            return MonitorSessionAdmission::blocked;
        m_blockedUntil.erase(block);
    }

    if (const auto lease = m_leases.find(clientKey); lease != m_leases.end()) {
        if (!allowsLongSession
            && millisecondsBetween(lease->second.connectedAt, now) >= sessionLengthSeconds * 1000) {
            m_leases.erase(lease);
            // The block counts from the request that found the lease too old: connected at
            // 10:00:00 and next heard at 10:15:20, an active device is blocked until 10:30:20.
            m_blockedUntil[clientKey] = now.addSecs(blockLengthSeconds);
            return MonitorSessionAdmission::expired;
        }
        lease->second.lastActivity = now;
        return MonitorSessionAdmission::allowed;
    }

    const int limit = std::clamp(sessionLimit, MonitorSettings::minimumSessionLimit, MonitorSettings::maximumSessionLimit);
    // Only devices without a lease get here, so lowering the limit ends no running session.
    if (leaseCount() >= limit)
        return MonitorSessionAdmission::tooMany;
    m_leases[clientKey] = MonitorSessionLease{now, now};
    return MonitorSessionAdmission::allowed;
}

void MonitorSessionLeaseManager::release(const QString& clientKey)
{
    m_leases.erase(clientKey);
}

void MonitorSessionLeaseManager::clear()
{
    m_leases.clear();
    m_blockedUntil.clear();
}

}  // namespace tarvel
