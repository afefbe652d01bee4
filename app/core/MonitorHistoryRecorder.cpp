#include "app/core/MonitorHistoryRecorder.h"

#include "app/core/MonitorSettings.h"
#include "platform/UserDefaults.h"

#include <algorithm>

namespace tarvel {

namespace {

// Whether any event with the id was there to remove.
bool removeEvents(std::vector<MonitorEvent>& events, const QUuid& id)
{
    return std::erase_if(events, [&id](const MonitorEvent& event) { return event.id == id; }) > 0;
}

}  // namespace

MonitorHistoryRecorder::MonitorHistoryRecorder(UserDefaults& defaults, QString directory,
                                               std::optional<QTimeZone> timeZone)
    : m_defaults(defaults), m_store(std::move(directory), std::move(timeZone))
{
}

bool MonitorHistoryRecorder::resetOrMigrate(const QDateTime& now)
{
    bool reset = false;
    const std::optional<QDateTime> lastStart = MonitorSettings::lastParentStart(m_defaults);
    if (lastStart && lastStart->msecsTo(now) >= longPauseMs) {
        // After a long pause the old figures would only mislead: start over.
        try {
            m_store.removeAllLogs();
        } catch (const DailyMonitorStoreError&) {
            // What stayed is past its 12 hours and goes with the next cleanup.
        }
        m_log.reset();
        m_currentSlotKey.reset();
        m_lastPersistedSampleAt.reset();
        m_lastPersistenceAttemptAt.reset();
        m_lastCleanupSlotKey.reset();
        m_pendingRecovery = false;
        reset = true;
    } else {
        try {
            m_store.migrateLegacyLogs();
        } catch (const std::exception&) {
            // The file that stopped it stays and is tried again at the next start.
        }
    }
    MonitorSettings::setLastParentStart(m_defaults, now);
    return reset;
}

void MonitorHistoryRecorder::saveCurrentLog()
{
    if (!m_log)
        return;
    try {
        m_store.save(*m_log);
    } catch (const DailyMonitorStoreError&) {
        // Kept in memory; the next save of the slot writes it all.
    }
}

std::optional<MonitorHistoryRecorder::OpenedSlot> MonitorHistoryRecorder::prepareSlot(const QDateTime& now)
{
    const QString key = m_store.slotKey(now);
    if (m_currentSlotKey == key)
        return std::nullopt;
    saveCurrentLog();
    DailyMonitorLoadResult loaded = m_store.load(key);
    m_log = std::move(loaded.log);
    m_currentSlotKey = key;
    m_lastPersistedSampleAt.reset();
    if (!m_log->samples.empty())
        m_lastPersistedSampleAt = m_log->samples.back().timestamp;
    m_lastPersistenceAttemptAt.reset();
    m_pendingRecovery = loaded.wasRecovered;
    return OpenedSlot{m_log->events, m_store.historyWindow(now).events};
}

void MonitorHistoryRecorder::cleanupIfNeeded(const QDateTime& now)
{
    const QString key = m_store.slotKey(now);
    if (m_lastCleanupSlotKey == key)
        return;
    if (m_store.removeExpiredLogs(now))
        m_lastCleanupSlotKey = key;
}

void MonitorHistoryRecorder::persistSampleIfNeeded(const LocalMonitorSnapshot& snapshot)
{
    if (!snapshot.isAvailable || !m_log || !m_currentSlotKey)
        return;
    const QDateTime time = snapshot.refreshedAt;
    if (m_lastPersistedSampleAt && m_lastPersistedSampleAt->msecsTo(time) < persistenceIntervalMs)
        return;
    if (m_lastPersistenceAttemptAt && m_lastPersistenceAttemptAt->msecsTo(time) < persistenceIntervalMs)
        return;

    DailyMonitorLog log = *m_log;
    log.samples.emplace_back(snapshot);
    m_lastPersistenceAttemptAt = time;
    try {
        m_store.save(log);
    } catch (const DailyMonitorStoreError&) {
        return;  // tried again no sooner than a minute later
    }
    m_log = std::move(log);
    m_lastPersistedSampleAt = time;
}

bool MonitorHistoryRecorder::takePendingRecovery()
{
    return std::exchange(m_pendingRecovery, false);
}

std::optional<std::vector<MonitorEvent>> MonitorHistoryRecorder::appendEvent(MonitorEvent event)
{
    if (!m_log)
        return std::nullopt;
    const QDateTime time = event.timestamp;
    m_log->events.insert(m_log->events.begin(), std::move(event));
    // A failed save keeps the event in the slot; it shows once a later save succeeds.
    saveCurrentLog();
    return m_store.historyWindow(time).events;
}

std::optional<std::vector<MonitorEvent>> MonitorHistoryRecorder::replaceEvent(MonitorEvent event,
                                                                              const QString& previousSlotKey,
                                                                              const QDateTime& now)
{
    if (!m_log || !m_currentSlotKey)
        return std::nullopt;
    if (previousSlotKey != *m_currentSlotKey) {
        // An unreadable file loads empty and is left as it is.
        DailyMonitorLoadResult previous = m_store.load(previousSlotKey);
        if (removeEvents(previous.log.events, event.id)) {
            try {
                m_store.save(previous.log);
            } catch (const DailyMonitorStoreError&) {
                // The older version stays there; the window then shows both until that file expires.
            }
        }
    }
    removeEvents(m_log->events, event.id);
    m_log->events.insert(m_log->events.begin(), std::move(event));
    saveCurrentLog();
    return m_store.historyWindow(now).events;
}

}  // namespace tarvel
