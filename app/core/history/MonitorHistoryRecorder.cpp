#include "app/core/history/MonitorHistoryRecorder.h"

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
    m_writer.setMaxThreadCount(1);
}

MonitorHistoryRecorder::~MonitorHistoryRecorder() { takeInWrites(true); }

void MonitorHistoryRecorder::takeInWrites(bool wait)
{
    while (!m_pendingWrites.empty()) {
        PendingWrite& write = m_pendingWrites.front();
        if (!wait && write.written.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        takeIn(write);
        m_pendingWrites.pop_front();
    }
}

void MonitorHistoryRecorder::takeIn(PendingWrite& write)
{
    DailyMonitorStore::Written written = write.written.get();
    const QString key = written.slotKey;
    const bool saved = !written.error;
    try {
        m_store.finishSave(std::move(written));
    } catch (const DailyMonitorStoreError&) {
        // Logged by the store; tried again no sooner than a minute after the attempt.
    }
    const bool sameSlot = m_log && m_log->slotKey == key;
    if (saved) {
        if (sameSlot)
            m_lastPersistedSampleAt = write.sampleTime;
        return;
    }
    // The slot goes back to how it was without the sample.
    if (sameSlot) {
        auto& samples = m_log->samples;
        const auto it = std::find_if(samples.rbegin(), samples.rend(),
                                     [&](const auto& sample) { return sample.timestamp == write.sampleTime; });
        if (it != samples.rend())
            samples.erase(std::next(it).base());
    }
}

DailyMonitorHistoryWindow MonitorHistoryRecorder::historyWindow(const QDateTime& now) const
{
    // The files are read as the writes handed to the worker leave them.
    m_writer.waitForDone();
    return m_store.historyWindow(now, m_log ? &*m_log : nullptr);
}

bool MonitorHistoryRecorder::resetOrMigrate(const QDateTime& now)
{
    takeInWrites(true);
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
    // One write at a time, in the order asked for: the worker's go first.
    takeInWrites(true);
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
    takeInWrites(false);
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
    return OpenedSlot{m_log->events, historyWindow(now).events};
}

void MonitorHistoryRecorder::cleanupIfNeeded(const QDateTime& now)
{
    const QString key = m_store.slotKey(now);
    if (m_lastCleanupSlotKey == key)
        return;
    takeInWrites(true);
    if (m_store.removeExpiredLogs(now))
        m_lastCleanupSlotKey = key;
}

void MonitorHistoryRecorder::persistSampleIfNeeded(const LocalMonitorSnapshot& snapshot)
{
    takeInWrites(false);
    if (!snapshot.isAvailable || !m_log || !m_currentSlotKey)
        return;
    const QDateTime time = snapshot.refreshedAt;
    if (m_lastPersistedSampleAt && m_lastPersistedSampleAt->msecsTo(time) < persistenceIntervalMs)
        return;
    if (m_lastPersistenceAttemptAt && m_lastPersistenceAttemptAt->msecsTo(time) < persistenceIntervalMs)
        return;

    // A write still under way a minute on is waited for: one at a time.
    takeInWrites(true);
    if (!m_log)
        return;
    m_log->samples.emplace_back(snapshot);
    m_lastPersistenceAttemptAt = time;
    auto written = std::make_shared<std::promise<DailyMonitorStore::Written>>();
    m_pendingWrites.push_back({written->get_future(), time});
    // The worker writes a copy: the slot in memory goes on changing meanwhile.
    m_writer.start([written, store = &m_store, log = *m_log] { written->set_value(store->write(log)); });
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
    // A failed save keeps the event in the slot, shown at once and written by the next save
    // that succeeds.
    saveCurrentLog();
    return historyWindow(time).events;
}

std::optional<std::vector<MonitorEvent>> MonitorHistoryRecorder::replaceEvent(MonitorEvent event,
                                                                              const QString& previousSlotKey,
                                                                              const QDateTime& now)
{
    if (!m_log || !m_currentSlotKey)
        return std::nullopt;
    takeInWrites(true);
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
    return historyWindow(now).events;
}

}  // namespace tarvel
