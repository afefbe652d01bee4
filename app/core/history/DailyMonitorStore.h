#pragma once

#include "app/core/history/DailyMonitorLog.h"
#include "platform/Files.h"

#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QTimeZone>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

namespace tarvel {

// A history file that could not be written, listed for deletion or deleted.
class DailyMonitorStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The parent's history on disk: one JSON file per 12-hour slot of local time,
// "monitor-<yyyy-MM-dd-HH>.json", in one folder. All work is synchronous and belongs
// to the main thread; a save replaces a file whole or not at all, so neither a reader nor a
// full disk ever leaves half a file. Each failure is logged once in the history category
// (again only after the same operation on the same file has succeeded in between).
class DailyMonitorStore {
public:
    // Slot and day files above this size are unusable and never read: a full slot
    // (720 samples and its events) stays under 1 MiB, so 16 MiB is only ever junk.
    static constexpr qint64 maximumFileSize = 16 * 1024 * 1024;
    // What a slot or day file's text may build when read: its records nest four levels and
    // hold a few dozen keys per object, and a full day file under 100,000 values. A junk file
    // beyond them is refused before it is built, so reading one costs time linear in its size
    // (an object's keys are found by a linear scan) on the main thread; its texts, a few
    // hundred characters each, are cut at 64 KiB as a peer's are.
    static constexpr JsonLimits fileJsonLimits{8, 64, 1'000'000, 64 * 1024};

    // directory: empty for the user's data folder + "Tarvel Monitor/DailyHistory".
    // timeZone: none to follow the system's time zone as it changes.
    explicit DailyMonitorStore(QString directory = {}, std::optional<QTimeZone> timeZone = std::nullopt);

    static QString defaultDirectory();

    QTimeZone timeZone() const;

    // Start of the 12-hour slot holding date: local midnight or local noon.
    QDateTime slotStart(const QDateTime& date) const;
    // "yyyy-MM-dd-HH" of the slot holding date.
    QString slotKey(const QDateTime& date) const;
    // The slot start a key names, when it is such a key.
    std::optional<QDateTime> slotDate(const QString& slotKey) const;
    QString filePath(const QString& key) const;

    // Never fails: a missing file gives an empty log; an unusable one an empty log
    // marked as recovered.
    DailyMonitorLoadResult load(const QString& slotKey) const;
    // Throws DailyMonitorStoreError when the folder cannot be made, the log holds a date or
    // number its file cannot hold, or the file cannot be written.
    void save(const DailyMonitorLog& log) const;

    // A save in two halves, so that the disk's part can run away from the main thread: write()
    // touches nothing the store keeps and may run on any thread (one write at a time);
    // finishSave() takes its outcome in on the store's own thread and throws as save() does.
    struct Written {
        QString slotKey;
        QString path;
        std::optional<QString> error;
        bool fileMayHaveChanged = false;  // the failure came while writing the file itself
        QByteArray text;
        std::optional<DailyMonitorLog> stored;
        std::optional<FileStamp> stamp;
    };
    Written write(const DailyMonitorLog& log) const;
    void finishSave(Written written) const;

    // Deletes every slot and legacy day file; other entries stay. Throws the first
    // failed deletion; a folder that cannot be listed is no error.
    void removeAllLogs() const;
    // Once 600 seconds into the slot of now, deletes slot files two slots old or older.
    // True when the cleanup ran to the end.
    bool removeExpiredLogs(const QDateTime& now) const;

    // The day key of an older one-per-day file ("monitor-yyyy-MM-dd.json"), else none.
    std::optional<QString> legacyDayKey(const QFileInfo& entry) const;
    // Converts every one-per-day file into slot files and deletes it. Throws
    // DecodingError or DailyMonitorStoreError at the first file it cannot migrate.
    void migrateLegacyLogs() const;
    // The moment an event of an older day file happened: day key + its "HH:mm:ss" text,
    // else midnight of the day, else the distant past.
    QDateTime legacyEventDate(const QString& dayKey, const QString& time) const;

    // Samples and events of the 12 hours up to now, from the current and previous slot files.
    // heldSlot: a slot as its owner holds it in memory; its events stand in for its file's,
    // which lack those raised while the file could not be saved.
    DailyMonitorHistoryWindow historyWindow(const QDateTime& now, const DailyMonitorLog* heldSlot = nullptr) const;

private:
    enum class Operation { save, load, cleanup, reset, migration };

    // The text of the slot or day file at path (stamp: what it is), or none with the reason
    // it is unusable; never reads more than the size limit.
    static std::optional<QByteArray> readFile(const QString& path, const FileStamp& stamp, QString& error);
    // Logs a failure unless the same operation on the same path already logged one.
    void reportFailure(Operation operation, const QString& path, const QString& error) const;
    void clearFailure(Operation operation, const QString& path) const;
    [[noreturn]] void fail(Operation operation, const QString& path, const QString& error) const;
    void removeOrFail(Operation operation, const QString& path) const;

    // Entries of the folder (hidden ones skipped); none when it cannot be listed.
    std::optional<QFileInfoList> listEntries() const;
    bool isSlotFile(const QFileInfo& entry) const;
    std::optional<QDateTime> slotFileDate(const QFileInfo& entry) const;
    QString localText(const QDateTime& date, const QString& pattern) const;
    // The log a slot file's text decodes to, or why it does not; a good text is remembered
    // by content, a failed one only by the file's stamp.
    std::optional<DailyMonitorLog> decodeSlotFile(const QString& key, const QString& path, const FileStamp& stamp,
                                                  QString& error) const;
    void remember(const QString& key, FileStamp stamp, QByteArray text, std::optional<DailyMonitorLog> log,
                  QString error = {}) const;

    QString m_directory;
    std::optional<QTimeZone> m_timeZone;

    // The last text read of each recently read slot file and what it decoded to. Every
    // event and history request reads the two newest slot files again; decoding is the
    // costly part, and an unchanged text decodes to the same log. A file that failed is
    // known by its stamp, so junk is neither kept in memory nor read again while unchanged.
    struct DecodedText {
        FileStamp stamp;
        QByteArray text;  // empty for a failed file
        std::optional<DailyMonitorLog> log;
        QString error;
    };
    mutable std::map<QString, DecodedText> m_decoded;
    // The key slotKey() gave last, with the local half-day and zone it belongs to.
    struct LastKey {
        QTimeZone zone;
        QDate day;
        bool morning = true;
        QString key;
    };
    mutable std::optional<LastKey> m_lastKey;
    // Failures already logged, by operation and path.
    mutable std::set<std::pair<Operation, QString>> m_reportedFailures;
};

}  // namespace tarvel
