#pragma once

#include "app/core/history/DailyMonitorStore.h"
#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/events/MonitorEvent.h"
#include "platform/HistoryWindow.h"

#include <QDateTime>
#include <QString>
#include <QThreadPool>
#include <QTimeZone>

#include <deque>
#include <future>
#include <optional>
#include <vector>

namespace tarvel {

class UserDefaults;

// The local monitor's 12-hour history slots: opens the slot of the moment, keeps its log,
// adds a sample at most once a minute and every event at once, removes expired slots once per
// slot, and at each start either starts over after a long pause or takes over older files.
// Every time comes from the caller, so a test drives it with any clock it likes.
//
// The minute's sample, the one write of a steady run, is written and synced on a worker
// thread the recorder owns, so a slow disk never holds up the main thread. The slot in memory
// takes the sample at once and gives it back if the write fails. Writes stay one at a time
// and in order: every other file operation, and every read of the files, first waits for the
// writes handed to the worker.
class MonitorHistoryRecorder {
public:
    static constexpr qint64 longPauseMs = historyWindowSeconds * 1000;
    static constexpr qint64 persistenceIntervalMs = 60 * 1000;

    // A slot just opened: its own events decide the period health, the window's are shown.
    struct OpenedSlot {
        std::vector<MonitorEvent> slotEvents;
        std::vector<MonitorEvent> windowEvents;
    };

    // directory empty: the user's data folder; no zone: the system's. The defaults keep the
    // time of the last start and must outlive the recorder.
    MonitorHistoryRecorder(UserDefaults& defaults, QString directory, std::optional<QTimeZone> timeZone);
    ~MonitorHistoryRecorder();

    const DailyMonitorStore& store() const { return m_store; }
    // The slot in memory; none before the first slot is opened or after a reset.
    const std::optional<DailyMonitorLog>& currentLog() const { return m_log; }

    // At a start. After a pause of 12 hours or more every slot file is removed, the slot in
    // memory forgotten, and true returned: the caller starts its event tracking over too.
    // Otherwise the older one-per-day files are migrated. Either way `now` becomes the last start.
    bool resetOrMigrate(const QDateTime& now);

    // Opens the slot of `now` unless it is open already, saving the one it replaces.
    std::optional<OpenedSlot> prepareSlot(const QDateTime& now);

    // Removes the expired slot files, once per slot once it has succeeded.
    void cleanupIfNeeded(const QDateTime& now);

    // Adds the measurement to the slot when a minute has passed since the last sample stored
    // and since the last attempt, and hands the slot's file to the worker; a failed save
    // leaves the slot as it was.
    void persistSampleIfNeeded(const LocalMonitorSnapshot& snapshot);
    // Waits until the worker has written everything handed to it, and takes in the outcomes.
    void finishWrites() { takeInWrites(true); }
    // Whether writes handed to the worker have not been taken in yet.
    bool hasPendingWrites() const { return !m_pendingWrites.empty(); }

    // Whether the slot opened last had to be started over from an unreadable file; asks once.
    bool takePendingRecovery();

    // Adds an event to the open slot, newest first, and saves it; the window's events to show.
    // None when no slot is open.
    std::optional<std::vector<MonitorEvent>> appendEvent(MonitorEvent event);

    // Stores an event in the open slot in place of every earlier version with its id, and takes
    // those out of the slot file `previousSlotKey` when that is another one, so the event lives
    // in the open slot's file alone. Saves both (a failed save keeps the slot in memory); the
    // window's events at `now` to show. None when no slot is open.
    std::optional<std::vector<MonitorEvent>> replaceEvent(MonitorEvent event, const QString& previousSlotKey,
                                                          const QDateTime& now);
    // The key of the open slot; none before the first slot is opened or after a reset.
    const std::optional<QString>& currentSlotKey() const { return m_currentSlotKey; }

    // The 12 hours up to `now`: the samples as stored in the slot files, the events as the
    // open slot holds them (with those its file could not take yet).
    DailyMonitorHistoryWindow historyWindow(const QDateTime& now) const;

private:
    struct PendingWrite {
        std::future<DailyMonitorStore::Written> written;
        QDateTime sampleTime;
    };

    void saveCurrentLog();
    // Takes in the outcomes of the writes that have ended; with wait, of all of them.
    void takeInWrites(bool wait);
    void takeIn(PendingWrite& write);

    UserDefaults& m_defaults;
    DailyMonitorStore m_store;
    std::optional<DailyMonitorLog> m_log;
    std::optional<QString> m_currentSlotKey;
    std::optional<QDateTime> m_lastPersistedSampleAt;
    std::optional<QDateTime> m_lastPersistenceAttemptAt;
    std::optional<QString> m_lastCleanupSlotKey;
    bool m_pendingRecovery = false;
    std::deque<PendingWrite> m_pendingWrites;
    // Last, so it is destroyed first: its threads finish their writes while the rest stands.
    mutable QThreadPool m_writer;
};

}  // namespace tarvel
