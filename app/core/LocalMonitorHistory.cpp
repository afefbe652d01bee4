// The local monitor's 12-hour history slots.
#include "app/core/LocalMonitor.h"

namespace tarvel {

namespace {
constexpr qint64 longPauseMs = 12 * 3600 * 1000LL;
constexpr qint64 persistenceIntervalMs = 60 * 1000;
}  // namespace

// Measures from the stored start date, not from when monitoring stopped. With 08:00 stored, a call
// at 19:59 keeps the logs and one at 20:00 clears them. Without a stored date nothing is cleared.
void LocalMonitor::resetOrMigrateHistory(const QDateTime& now)
{
    const std::optional<QDateTime> lastStart = m_env.defaults->date(lastParentStartKey);
    if (lastStart && lastStart->msecsTo(now) >= longPauseMs) {
        // After a long pause the old figures would only mislead: start over.
        try {
            m_historyStore.removeAllLogs();
        } catch (const DailyMonitorStoreError&) {
        }
        // With log and key both empty, the next prepareSlot() cannot save the old log back and has
        // to load its slot anew.
        m_dailyLog.reset();
        m_currentSlotKey.reset();
        m_lastPersistedSampleAt.reset();
        m_lastPersistenceAttemptAt.reset();
        m_lastCleanupSlotKey.reset();
        m_pendingHistoryRecovery = false;
        publishPeriodHealth(LocalMonitorHealth::normal);
        resetEventTracking();
        publishEvents({});
    } else {
        try {
            m_historyStore.migrateLegacyLogs();
        } catch (const std::exception&) {
            // The file that stopped it stays and is tried again at the next start.
        }
    }
    // Written only after the comparison above; done earlier, the pause would come out as zero.
    m_env.defaults->setDate(lastParentStartKey, now);
}

// Does nothing while the time stays in the same slot. On a change the old log is saved first,
// because loading replaces it; this also gives events whose save failed another try.
void LocalMonitor::prepareSlot(const QDateTime& now)
{
    const QString key = m_historyStore.slotKey(now);
    if (m_currentSlotKey == key)
        return;
    if (m_dailyLog) {
        try {
            m_historyStore.save(*m_dailyLog);
        } catch (const DailyMonitorStoreError&) {
        }
    }
    DailyMonitorLoadResult loaded = m_historyStore.load(key);
    m_dailyLog = std::move(loaded.log);
    m_currentSlotKey = key;
    // The minute between samples carries on from the loaded log: reopened 20 seconds after its
    // last sample, the slot takes the next one 40 seconds later.
    m_lastPersistedSampleAt.reset();
    if (!m_dailyLog->samples.empty())
        m_lastPersistedSampleAt = m_dailyLog->samples.back().timestamp;
    m_lastPersistenceAttemptAt.reset();
    m_pendingHistoryRecovery = loaded.wasRecovered;
    // Judged from this slot's events only, while the list published next covers the whole history
    // window.
    publishPeriodHealth(periodHealth(m_dailyLog->events));
    publishEvents(m_historyStore.historyWindow(now).events);
}

void LocalMonitor::cleanupHistoryIfNeeded(const QDateTime& now)
{
    const QString key = m_historyStore.slotKey(now);
    if (m_lastCleanupSlotKey == key)
        return;
    // The key is kept only on success, so a failed removal is repeated at the next call and a
    // successful one waits for the next slot.
    if (m_historyStore.removeExpiredLogs(now))
        m_lastCleanupSlotKey = key;
}

void LocalMonitor::persistSampleIfNeeded()
{
    if (!m_snapshot.isAvailable || !m_dailyLog || !m_currentSlotKey)
        return;
    const QDateTime time = m_snapshot.refreshedAt;
    if (m_lastPersistedSampleAt && m_lastPersistedSampleAt->msecsTo(time) < persistenceIntervalMs)
        return;
    if (m_lastPersistenceAttemptAt && m_lastPersistenceAttemptAt->msecsTo(time) < persistenceIntervalMs)
        return;

    // Built on a copy, so a failed save leaves no unsaved sample in m_dailyLog.
    DailyMonitorLog log = *m_dailyLog;
    log.samples.emplace_back(m_snapshot);
    // Set before saving, so a failure starts the minute too: after a failed try at 12:01:00,
    // 12:01:59 is skipped and 12:02:00 tries again.
    m_lastPersistenceAttemptAt = time;
    try {
        m_historyStore.save(log);
    } catch (const DailyMonitorStoreError&) {
        return;  // tried again no sooner than a minute later
    }
    m_dailyLog = std::move(log);
    m_lastPersistedSampleAt = time;
}

DailyMonitorHistoryWindow LocalMonitor::historyWindow() const
{
    return m_historyStore.historyWindow(m_env.clock->now());
}

}  // namespace tarvel
