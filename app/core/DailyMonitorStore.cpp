/*
 * Keeps monitor samples and events in one JSON file per half-day slot, midnight to noon and noon
 * to midnight in the store's time zone. A moment maps to a slot start, that start to a text key,
 * and the key to a file name; cleanup walks the same path backwards from the names it finds. Reads
 * and saves share a small cache of decoded files, trusted only while the bytes on disk still
 * match. The history window merges the current slot with the one before it.
 */
#include "app/core/DailyMonitorStore.h"

#include "app/core/JsonEncoding.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>


namespace tarvel {

namespace {

const QString filePrefix = QStringLiteral("monitor-");
const QString fileExtension = QStringLiteral("json");
constexpr qint64 windowSeconds = 12 * 3600;
constexpr qint64 cleanupDelaySeconds = 600;

// The part of a history file's name between "monitor-" and ".json", when the name has
// that shape.
std::optional<QString> keyOfName(const QFileInfo& entry)
{
    // completeBaseName() cuts at the last dot only, so "monitor-2024-05-10.bak.json" gives
    // "2024-05-10.bak", which the key checks of the callers then reject.
    if (entry.suffix() != fileExtension)
        return std::nullopt;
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

// Without a fixed zone the system's is asked for on every call, so a zone change takes effect at
// the next key computed.
QTimeZone DailyMonitorStore::timeZone() const
{
    return m_timeZone ? *m_timeZone : QTimeZone::systemTimeZone();
}

QString DailyMonitorStore::localText(const QDateTime& date, const QString& pattern) const
{
    // The pattern form of toString() writes ASCII digits whatever the user's locale.
    return date.toTimeZone(timeZone()).toString(pattern);
}

QDateTime DailyMonitorStore::slotStart(const QDateTime& date) const
{
    // One copy of the zone serves the whole calculation, so the day and its start cannot come from
    // different zones.
    const QTimeZone zone = timeZone();
    const QDateTime local = date.toTimeZone(zone);
    const QDate day = local.date();
    if (local.time().hour() < 12)
        return day.startOfDay(zone);
    // Local noon, so the afternoon slot keeps the key "…-12" on days with a clock change.
    const QDateTime noon(day, QTime(12, 0), zone);
    return noon.isValid() ? noon : day.startOfDay(zone);
}

QString DailyMonitorStore::slotKey(const QDateTime& date) const
{
    // 14:30 on 10 May 2024 gives "2024-05-10-12", and 09:00 gives "2024-05-10-00". Where a clock
    // change skips midnight, the day starts later and the hour in the key follows it, so readers
    // of keys must not expect just 00 and 12.
    return localText(slotStart(date), QStringLiteral("yyyy-MM-dd-HH"));
}

std::optional<QDateTime> DailyMonitorStore::slotDate(const QString& key) const
{
    static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}-\d{2}$)"));
    if (!form.match(key).hasMatch())
        return std::nullopt;
    const QDate day = QDate::fromString(key.left(10), QStringLiteral("yyyy-MM-dd"));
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
    result.log.slotKey = key;
    const QString path = filePath(key);
    // A slot never written is an ordinary empty log, not a recovery; wasRecovered is kept for a
    // file that exists but cannot be used.
    if (!QFileInfo::exists(path))
        return result;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.wasRecovered = true;
        return result;
    }
    std::optional<DailyMonitorLog> log = decodeSlotText(key, file.readAll());
    // The key inside the file must match its name, so a file copied or renamed to another slot is
    // not taken for that slot's history.
    if (log && log->schemaVersion == DailyMonitorLog::currentSchemaVersion && log->slotKey == key)
        result.log = std::move(*log);
    else
        result.wasRecovered = true;
    return result;
}

std::optional<DailyMonitorLog> DailyMonitorStore::decodeSlotText(const QString& key, const QByteArray& text) const
{
    // The file is still read each time; a match on its bytes saves only the parsing, and a file
    // changed by something else is decoded afresh.
    if (auto it = m_decoded.find(key); it != m_decoded.end() && it->second.text == text)
        return it->second.log;
    std::optional<DailyMonitorLog> log;
    try {
        log = Json::parse(text.constBegin(), text.constEnd()).get<DailyMonitorLog>();
    } catch (const DecodingError&) {
    } catch (const Json::exception&) {
    }
    // A failed decode is remembered too, so a damaged file is not parsed again until its bytes
    // change.
    remember(key, text, log);
    return log;
}

void DailyMonitorStore::remember(const QString& key, const QByteArray& text, std::optional<DailyMonitorLog> log) const
{
    constexpr size_t remembered = 4;  // the current and previous slot, with room for a switch
    // A fifth key empties the whole cache rather than evicting one entry; that costs no more than
    // decoding again.
    if (m_decoded.size() >= remembered && !m_decoded.contains(key))
        m_decoded.clear();
    m_decoded[key] = DecodedText{text, std::move(log)};
}

void DailyMonitorStore::save(const DailyMonitorLog& log) const
{
    if (!QDir().mkpath(m_directory))
        throw DailyMonitorStoreError("cannot create the history folder " + m_directory.toStdString());
    // A date without a file form or a number JSON cannot hold would make the file unreadable;
    // failing here keeps what the file held.
    std::optional<DailyMonitorLog> stored = storedForm(log);
    const auto text = stored ? encodeFiniteJson(Json(log)) : std::nullopt;
    if (!text)
        throw DailyMonitorStoreError("the history slot " + log.slotKey.toStdString() + " cannot be encoded");

    QSaveFile file(filePath(log.slotKey));
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failure at
    // any of these steps leaves the previous slot file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(*text) != text->size() || !file.commit()) {
        m_decoded.erase(log.slotKey);
        throw DailyMonitorStoreError("cannot write " + file.fileName().toStdString() + ": " +
                                     file.errorString().toStdString());
    }
    // The next read of this file, for the window after an event, need not decode it again.
    remember(log.slotKey, *text, std::move(stored));
}

std::optional<QFileInfoList> DailyMonitorStore::listEntries() const
{
    const QFileInfo folder(m_directory);
    // None means the folder is missing or unreadable, which callers tell apart from a folder that
    // is merely empty.
    if (!folder.isDir() || !folder.isReadable())
        return std::nullopt;
    return QDir(m_directory).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

std::optional<QDateTime> DailyMonitorStore::slotFileDate(const QFileInfo& entry) const
{
    const auto key = keyOfName(entry);
    // A slot key has 13 characters, as in "2024-05-10-12"; the 10 of a day-only key fail here.
    if (!key || key->size() != 13)
        return std::nullopt;
    return slotDate(*key);
}

bool DailyMonitorStore::isSlotFile(const QFileInfo& entry) const
{
    return slotFileDate(entry).has_value();
}

// Matches names holding a day without an hour, such as "monitor-2024-05-10.json". Expiry cleanup
// passes over them; only removeAllLogs() deletes them.
std::optional<QString> DailyMonitorStore::legacyDayKey(const QFileInfo& entry) const
{
    static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    const auto key = keyOfName(entry);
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
        // The first failure ends the loop, with the files before it already deleted.
        if (!QFile::remove(entry.filePath()))
            throw DailyMonitorStoreError("cannot delete " + entry.filePath().toStdString());
    }
}

bool DailyMonitorStore::removeExpiredLogs(const QDateTime& now) const
{
    const QDateTime start = slotStart(now);
    // Nothing is deleted in a slot's first ten minutes: at 12:09 only 540 seconds have passed, so
    // the answer is false and the caller can ask again.
    if (start.secsTo(now) < cleanupDelaySeconds)
        return false;
    // The start of the slot before the previous one: it and everything older goes.
    const QDateTime previous = slotStart(start.addSecs(-1));
    // At 14:00 on 10 May, start is 12:00, previous is 00:00 that day and cutoff is 12:00 on 9 May.
    // The slots 05-10-00 and 05-10-12 stay, which are the two historyWindow() reads.
    const QDateTime cutoff = slotStart(previous.addSecs(-1));
    const auto entries = listEntries();
    if (!entries)
        return false;
    for (const QFileInfo& entry : *entries) {
        const auto date = slotFileDate(entry);
        if (date && *date <= cutoff)
            QFile::remove(entry.filePath());  // a file that stays is tried again next slot
    }
    return true;
}

DailyMonitorHistoryWindow DailyMonitorStore::historyWindow(const QDateTime& now) const
{
    const QDateTime start = slotStart(now);
    DailyMonitorHistoryWindow window;
    window.slotKey = slotKey(start);
    const QDateTime from = now.addSecs(-windowSeconds);
    // At 14:00 the window reaches back to 02:00, so it needs the morning slot as well. One second
    // before the current start always falls in the slot before.
    for (const QString& key : {window.slotKey, slotKey(start.addSecs(-1))}) {
        DailyMonitorLoadResult loaded = load(key);
        window.recovered = window.recovered || loaded.wasRecovered;
        // The loaded log is this loop's own copy, so moving its entries out leaves the cached one
        // whole.
        for (DailyMonitorSample& sample : loaded.log.samples)
            if (sample.timestamp >= from && sample.timestamp <= now)
                window.samples.push_back(std::move(sample));
        for (MonitorEvent& event : loaded.log.events)
            if (event.timestamp >= from && event.timestamp <= now)
                window.events.push_back(std::move(event));
    }
    // The newer slot was read first, so the merged lists are out of order until sorted.
    sortOldestFirst(window.samples);
    sortNewestFirst(window.events);
    return window;
}

}  // namespace tarvel
