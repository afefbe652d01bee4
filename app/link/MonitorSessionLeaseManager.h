#pragma once

#include "app/core/MonitorSettings.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QString>

#include <map>

namespace tarvel {

// One device's reading session.
struct MonitorSessionLease {
    QDateTime connectedAt;   // the 15-minute limit counts from here
    QDateTime lastActivity;  // the last admitted request; idleness counts from here
};

// The outcome of one admission.
enum class MonitorSessionAdmission { allowed, tooMany, expired, blocked };

// Who may read the parent right now: one lease per device (its client key, the text of
// its host address), at most the session limit of them, each ended after 15 minutes
// (unless long sessions are allowed) with the device then blocked for 15 minutes, and
// forgotten after 90 seconds without a request. A value owned by the server and used
// on the main thread only; the caller supplies the time, so tests drive it with any clock.
class MonitorSessionLeaseManager {
public:
    static constexpr qint64 idleTimeoutSeconds = 90;
    static constexpr qint64 sessionLengthSeconds = 900;
    static constexpr qint64 blockLengthSeconds = 900;

    // The session-limit and long-session settings, as MonitorSettings reads them.
    static int sessionLimit(const UserDefaults& defaults) { return MonitorSettings::sessionLimit(defaults); }
    static bool allowsLongSession(const UserDefaults& defaults) { return MonitorSettings::allowsLongSession(defaults); }

    // Drops leases idle for 90 s or more and blocks whose end has come.
    void prune(const QDateTime& now);
    // Admits one request of the device, creating, refreshing or ending its lease.
    MonitorSessionAdmission admit(const QString& clientKey, const QDateTime& now, int sessionLimit,
                                  bool allowsLongSession);
    // Removes the device's lease, if any; blocks stay.
    void release(const QString& clientKey);
    // Forgets every lease and block.
    void clear();

    int leaseCount() const { return int(m_leases.size()); }
    const std::map<QString, MonitorSessionLease>& leases() const { return m_leases; }
    const std::map<QString, QDateTime>& blockedUntil() const { return m_blockedUntil; }

private:
    std::map<QString, MonitorSessionLease> m_leases;
    std::map<QString, QDateTime> m_blockedUntil;
};

}  // namespace tarvel
