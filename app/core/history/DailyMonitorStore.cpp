/*
 * Maps a moment to its 12-hour local slot and reads, writes, expires and joins the JSON files
 * named after those slots. A load goes from the file's stamp through a bounded read and decoding
 * to a check of version and slot key, and m_decoded lets an unchanged file skip the costly part. A
 * save runs write(), which changes no member, and then finishSave(), which updates m_decoded and
 * the failure log. The const methods change mutable members without a lock, so apart from write()
 * they must stay on one thread.
 */
#include "app/core/history/DailyMonitorStore.h"

#include "app/core/SystemTimeZone.h"
#include "app/core/history/BoundedFileRead.h"
#include "app/core/texts/JsonEncoding.h"
#include "platform/HistoryWindow.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace tarvel {

namespace {

const QString filePrefix = QStringLiteral("monitor-");
const QString fileExtension = QStringLiteral("json");
constexpr qint64 windowSeconds = historyWindowSeconds;
constexpr qint64 cleanupDelaySeconds = 600;

// The part of a history file's name between "monitor-" and ".json", when the name has
// that shape.
std::optional<QString> keyOfName(const QFileInfo& entry)
{
    if (entry.suffix() != fileExtension)
        return std::nullopt;
    // Cuts at the last dot only, so "monitor-a.b.json" yields "a.b"; the callers' patterns turn
    // such keys away.
    const QString base = entry.completeBaseName();
    if (!base.startsWith(filePrefix))
        return std::nullopt;
    return base.mid(filePrefix.size());
}

}  // namespace

DailyMonitorStore::DailyMonitorStore(QString directory, std::optional<QTimeZone> timeZone)
    : m_directory(directory.isEmpty() ? defaultDirectory() : std::move(directory)), m_timeZone(std::move(timeZone))
{
}

QString DailyMonitorStore::defaultDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + QStringLiteral("/Tarvel Monitor/DailyHistory");
}

// Without a fixed zone, two calls can give different answers if the system's zone changes in
// between, so slotStart() and slotKey() each take one copy for their own comparison.
QTimeZone DailyMonitorStore::timeZone() const
{
    return m_timeZone ? *m_timeZone : systemTimeZone();
}

QString DailyMonitorStore::localText(const QDateTime& date, const QString& pattern) const
{
    // The pattern form of toString() writes ASCII digits whatever the user's locale.
    return date.toTimeZone(timeZone()).toString(pattern);
}

QDateTime DailyMonitorStore::slotStart(const QDateTime& date) const
{
    const QTimeZone zone = timeZone();
    const QDateTime local = date.toTimeZone(zone);
    const QDate day = local.date();
    // startOfDay() gives the first moment that exists. Where clocks jump from 00:00 to 01:00 the
    // slot starts at 01:00 and its key ends in "-01".
    if (local.time().hour() < 12)
        return day.startOfDay(zone);
    // Local noon, so the afternoon slot keeps the key "…-12" on days with a clock change.
    const QDateTime noon(day, QTime(12, 0), zone);
    // If noon is not a valid moment on that day, the afternoon shares the morning's slot.
    return noon.isValid() ? noon : day.startOfDay(zone);
}

QString DailyMonitorStore::slotKey(const QDateTime& date) const
{
    // Every tick asks for the key of now, which changes twice a day: the local day and half
    // of it that the date falls in, in the zone of the moment, decide it, so the last key
    // answers until one of them changes.
    const QTimeZone zone = timeZone();
    const QDateTime local = date.toTimeZone(zone);
    const bool morning = local.time().hour() < 12;
    if (m_lastKey && m_lastKey->day == local.date() && m_lastKey->morning == morning && m_lastKey->zone == zone)
        return m_lastKey->key;
    // Formats the slot's start, not the date itself: 14:37 lies in the slot from 12:00, so its key
    // ends in "-12".
    QString key = localText(slotStart(date), QStringLiteral("yyyy-MM-dd-HH"));
    m_lastKey = LastKey{zone, local.date(), morning, key};
    return key;
}

std::optional<QDateTime> DailyMonitorStore::slotDate(const QString& key) const
{
    static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}-\d{2}$)"));
    if (!form.match(key).hasMatch())
        return std::nullopt;
    const QDate day = QDate::fromString(key.left(10), QStringLiteral("yyyy-MM-dd"));
    // The hour follows ten characters of date and a hyphen, hence position 11. Hours other than 00
    // and 12 are accepted because a day can start later than midnight.
    const int hour = key.mid(11).toInt();
    if (!day.isValid() || hour > 23)
        return std::nullopt;
    return QDateTime(day, QTime(hour, 0), timeZone());
}

QString DailyMonitorStore::filePath(const QString& key) const
{
    return m_directory + QLatin1Char('/') + filePrefix + key + QLatin1Char('.') + fileExtension;
}

DailyMonitorLoadResult DailyMonitorStore::load(const QString& key) const
{
    DailyMonitorLoadResult result;
    // Set before anything can fail, so an empty result still names its slot and can be filled and
    // saved under it.
    result.log.slotKey = key;
    const QString path = filePath(key);
    const std::optional<FileStamp> stamp = fileStamp(path);
    if (!stamp)
        return result;

    QString error;
    std::optional<DailyMonitorLog> log = decodeSlotFile(key, path, *stamp, error);
    // A log can decode well and still be refused here. These checks sit outside decodeSlotFile(),
    // so they run on each load, even when the log comes from memory.
    if (log && log->schemaVersion != DailyMonitorLog::currentSchemaVersion)
        error = QStringLiteral("schema version %1").arg(log->schemaVersion);
    else if (log && log->slotKey != key)
        error = QStringLiteral("it holds the slot %1").arg(log->slotKey);
    if (log && error.isEmpty()) {
        result.log = std::move(*log);
        clearFailure(Operation::load, path);
    } else {
        result.wasRecovered = true;
        reportFailure(Operation::load, path, error);
    }
    return result;
}

std::optional<QByteArray> DailyMonitorStore::readFile(const QString& path, const FileStamp& stamp, QString& error)
{
    // Tested before opening, since opening a named pipe, for example, can block until something
    // writes to it.
    if (!stamp.isRegular) {
        error = QStringLiteral("not a regular file");
        return std::nullopt;
    }
    const auto tooLarge = [&](qint64 size) {
        error = QStringLiteral("%1 bytes, above the limit of %2").arg(size).arg(maximumFileSize);
        return std::nullopt;
    };
    if (stamp.size > maximumFileSize)
        return tooLarge(stamp.size);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return std::nullopt;
    }
    // The file may have grown since it was looked at: never read past the limit.
    QByteArray text = readAtMost(file, stamp.size, maximumFileSize);
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return std::nullopt;
    }
    // The stamp's size was within the limit, so a longer text means the file grew after it was
    // stamped.
    if (text.size() > maximumFileSize)
        return tooLarge(text.size());
    return text;
}

std::optional<DailyMonitorLog> DailyMonitorStore::decodeSlotFile(const QString& key, const QString& path,
                                                                 const FileStamp& stamp, QString& error) const
{
    const auto known = m_decoded.find(key);
    // A failed file is recognised by its stamp alone and not opened again; a change of stamp leads
    // to a new attempt.
    if (known != m_decoded.end() && !known->second.log && known->second.stamp == stamp) {
        error = known->second.error;
        return std::nullopt;
    }
    const std::optional<QByteArray> text = readFile(path, stamp, error);
    if (!text) {
        remember(key, stamp, {}, std::nullopt, error);
        return std::nullopt;
    }
    // A good file is still read each time and compared by content, which saves only the parsing.
    // The log is returned as a copy, so historyWindow() can move samples and events out of it
    // without emptying the remembered one.
    if (known != m_decoded.end() && known->second.log && known->second.text == *text)
        return known->second.log;
    std::optional<DailyMonitorLog> log;
    // Both kinds of decoding error become a text that load() reports; other exceptions pass
    // through to the caller.
    try {
        log = parseBoundedJson(text->constBegin(), text->constEnd(), fileJsonLimits).get<DailyMonitorLog>();
    } catch (const DecodingError& e) {
        error = QString::fromUtf8(e.what());
    } catch (const Json::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (log)
        remember(key, stamp, *text, log);
    else
        remember(key, stamp, {}, std::nullopt, error);
    return log;
}

void DailyMonitorStore::remember(const QString& key, FileStamp stamp, QByteArray text,
                                 std::optional<DailyMonitorLog> log, QString error) const
{
    constexpr size_t remembered = 4;  // the current and previous slot, with room for a switch
    // A fifth key empties the whole map, which costs only a new decoding later; a key already held
    // is replaced in place. Clearing invalidates iterators into the map, so decodeSlotFile() must
    // not use its own after calling this.
    if (m_decoded.size() >= remembered && !m_decoded.contains(key))
        m_decoded.clear();
    m_decoded[key] = DecodedText{stamp, std::move(text), std::move(log), std::move(error)};
}

void DailyMonitorStore::reportFailure(Operation operation, const QString& path, const QString& error) const
{
    // The set keeps the pair until clearFailure() removes it, so a repeated failure stops here
    // without a log line.
    if (!m_reportedFailures.emplace(operation, path).second)
        return;
    const char* what = "";
    switch (operation) {
    case Operation::save: what = "cannot save the history file"; break;
    case Operation::load: what = "cannot use the history file"; break;
    case Operation::cleanup: what = "cannot delete the expired history file"; break;
    case Operation::reset: what = "cannot delete the history file"; break;
    case Operation::migration: what = "cannot migrate the history day file"; break;
    }
    qCWarning(lcHistory).noquote() << what << path << "(" + error + ")";
}

void DailyMonitorStore::clearFailure(Operation operation, const QString& path) const
{
    if (!m_reportedFailures.empty())
        m_reportedFailures.erase({operation, path});
}

void DailyMonitorStore::fail(Operation operation, const QString& path, const QString& error) const
{
    reportFailure(operation, path, error);
    // Thrown on each failure, even when the log line was held back as a repeat.
    throw DailyMonitorStoreError((path + QStringLiteral(": ") + error).toStdString());
}

void DailyMonitorStore::removeOrFail(Operation operation, const QString& path) const
{
    QFile file(path);
    // QFile::remove() also fails for a file that is already gone, so a file that vanished after
    // the listing counts as a failure too.
    if (!file.remove())
        fail(operation, path, file.errorString());
    clearFailure(operation, path);
}

void DailyMonitorStore::save(const DailyMonitorLog& log) const { finishSave(write(log)); }

DailyMonitorStore::Written DailyMonitorStore::write(const DailyMonitorLog& log) const
{
    Written written;
    written.slotKey = log.slotKey;
    written.path = filePath(log.slotKey);
    if (!QDir().mkpath(m_directory)) {
        written.error = QStringLiteral("cannot create the folder ") + m_directory;
        return written;
    }
    // A date without a file form or a number JSON cannot hold would make the file unreadable;
    // failing here keeps what the file held.
    written.stored = storedForm(log);
    const auto text = written.stored ? encodeFiniteJson(Json(log)) : std::nullopt;
    if (!text) {
        written.error = QStringLiteral("the log has a date or number its file cannot hold");
        return written;
    }
    written.text = *text;
    if (const std::optional<QString> error = writeFileAtomically(written.path, written.text)) {
        written.error = error;
        // Set only here: the earlier returns happen before the file is touched, so what is
        // remembered about it still holds.
        written.fileMayHaveChanged = true;
        return written;
    }
    // Taken after the write so that it describes the new file. If there is none, finishSave()
    // forgets the slot and the next load decodes the file.
    written.stamp = fileStamp(written.path);
    return written;
}

// On success the text and its stored form are remembered as if just decoded, so a load that finds
// the same text returns that form without parsing. It must therefore equal what decoding would
// give, or the history would differ after a restart. On failure fail() throws, so nothing below it
// runs.
void DailyMonitorStore::finishSave(Written written) const
{
    if (written.error) {
        if (written.fileMayHaveChanged)
            m_decoded.erase(written.slotKey);
        fail(Operation::save, written.path, *written.error);
    }
    clearFailure(Operation::save, written.path);
    // The next read of this file, for the window after an event, need not decode it again.
    if (written.stamp)
        remember(written.slotKey, *written.stamp, std::move(written.text), std::move(written.stored));
    else
        m_decoded.erase(written.slotKey);
}

std::optional<QFileInfoList> DailyMonitorStore::listEntries() const
{
    const QFileInfo folder(m_directory);
    // entryInfoList() gives an empty list for an unreadable folder as well; this test lets callers
    // tell that from a folder without files.
    if (!folder.isDir() || !folder.isReadable())
        return std::nullopt;
    // The day keys have a fixed width, so order by name takes the older day files through
    // migration first.
    return QDir(m_directory).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

std::optional<QDateTime> DailyMonitorStore::slotFileDate(const QFileInfo& entry) const
{
    const auto key = keyOfName(entry);
    // Ten characters of date, a hyphen and two of hour make 13. The pattern in slotDate() would
    // also match before a final line break, which this length rules out.
    if (!key || key->size() != 13)
        return std::nullopt;
    return slotDate(*key);
}

bool DailyMonitorStore::isSlotFile(const QFileInfo& entry) const
{
    return slotFileDate(entry).has_value();
}

std::optional<QString> DailyMonitorStore::legacyDayKey(const QFileInfo& entry) const
{
    static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    const auto key = keyOfName(entry);
    // The pattern alone would let 30 February through; the date check does not.
    if (!key || !form.match(*key).hasMatch() || !QDate::fromString(*key, QStringLiteral("yyyy-MM-dd")).isValid())
        return std::nullopt;
    return key;
}

void DailyMonitorStore::removeAllLogs() const
{
    const auto entries = listEntries();
    if (!entries)
        return;
    for (const QFileInfo& entry : *entries) {
        if (!legacyDayKey(entry) && !isSlotFile(entry))
            continue;
        // The first failure throws and leaves the remaining files in place. m_decoded needs no
        // clearing, because load() looks for the file before it consults what is remembered.
        removeOrFail(Operation::reset, entry.filePath());
    }
}

bool DailyMonitorStore::removeExpiredLogs(const QDateTime& now) const
{
    const QDateTime start = slotStart(now);
    if (start.secsTo(now) < cleanupDelaySeconds)
        return false;
    // The start of the slot before the previous one: it and everything older goes.
    const QDateTime previous = slotStart(start.addSecs(-1));
    // One second before a slot's start lies in the slot before it, which works even when a clock
    // change makes a slot 11 or 13 hours long. At 13:00 on the 2nd, start is 12:00 and previous
    // 00:00 that day, and cutoff is 12:00 on the 1st. That slot and older ones go, and the two of
    // the 2nd stay.
    const QDateTime cutoff = slotStart(previous.addSecs(-1));
    const auto entries = listEntries();
    if (!entries)
        return false;
    for (const QFileInfo& entry : *entries) {
        const auto date = slotFileDate(entry);
        // Day files have no slot date, so they are passed over here and left to the migration.
        if (!date || *date > cutoff)
            continue;
        // A file that stays is tried again next slot.
        QFile file(entry.filePath());
        if (file.remove())
            clearFailure(Operation::cleanup, entry.filePath());
        else
            reportFailure(Operation::cleanup, entry.filePath(), file.errorString());
    }
    // True even if a deletion failed, so the recorder does not ask again in this slot; after a
    // false it does.
    return true;
}

DailyMonitorHistoryWindow DailyMonitorStore::historyWindow(const QDateTime& now, const DailyMonitorLog* heldSlot) const
{
    const QDateTime start = slotStart(now);
    DailyMonitorHistoryWindow window;
    window.slotKey = slotKey(start);
    const QDateTime from = now.addSecs(-windowSeconds);
    // At 13:00 the window reaches back to 01:00: the current slot supplies 12:00 to 13:00 and the
    // previous one the rest. Both ends of the window are included.
    for (const QString& key : {window.slotKey, slotKey(start.addSecs(-1))}) {
        DailyMonitorLoadResult loaded = load(key);
        window.recovered = window.recovered || loaded.wasRecovered;
        for (DailyMonitorSample& sample : loaded.log.samples)
            if (sample.timestamp >= from && sample.timestamp <= now)
                window.samples.push_back(std::move(sample));
        // Replaces the events even when the file was missing or unusable. Samples still come from
        // the file, so one not yet written does not appear.
        if (heldSlot && heldSlot->slotKey == key)
            loaded.log.events = heldSlot->events;
        for (MonitorEvent& event : loaded.log.events)
            if (event.timestamp >= from && event.timestamp <= now)
                window.events.push_back(std::move(event));
    }
    // The current slot was added before the previous one, so both lists need sorting across the
    // two files.
    sortOldestFirst(window.samples);
    sortNewestFirst(window.events);
    return window;
}

}  // namespace tarvel
