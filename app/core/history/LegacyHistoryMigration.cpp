// Conversion of the older one-file-per-day history into 12-hour slot files.
#include "app/core/history/DailyMonitorStore.h"

#include <QFile>

#include <map>

namespace tarvel {

QDateTime DailyMonitorStore::legacyEventDate(const QString& dayKey, const QString& time) const
{
    const QDate day = QDate::fromString(dayKey, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return distantPast();
    const QTime clockTime = QTime::fromString(time, QStringLiteral("HH:mm:ss"));
    if (!clockTime.isValid())
        return day.startOfDay(timeZone());
    // A clock time the zone skipped (clocks put forward) names no moment: the day's start then.
    const QDateTime date(day, clockTime, timeZone());
    return date.isValid() ? date : day.startOfDay(timeZone());
}

void DailyMonitorStore::migrateLegacyLogs() const
{
    const auto entries = listEntries();
    if (!entries)
        return;
    for (const QFileInfo& entry : *entries) {
        const auto dayKey = legacyDayKey(entry);
        if (!dayKey)
            continue;

        const QString path = entry.filePath();
        const std::optional<FileStamp> stamp = fileStamp(path);
        QString error = QStringLiteral("it vanished");
        const std::optional<QByteArray> text = stamp ? readFile(path, *stamp, error) : std::nullopt;
        if (!text)
            fail(Operation::migration, path, error);
        LegacyDailyMonitorLog legacy;
        try {
            legacy = Json::parse(text->constBegin(), text->constEnd()).get<LegacyDailyMonitorLog>();
        } catch (const std::exception& e) {
            // Json::exception and DecodingError alike: the file stays for the next start.
            reportFailure(Operation::migration, path, QString::fromUtf8(e.what()));
            throw DecodingError(e.what());
        }

        // Merged into the slot files that already exist.
        std::map<QString, DailyMonitorLog> logs;
        auto logFor = [&](const QDateTime& date) -> DailyMonitorLog& {
            const QString key = slotKey(date);
            auto it = logs.find(key);
            if (it == logs.end())
                it = logs.emplace(key, load(key).log).first;
            return it->second;
        };
        for (const DailyMonitorSample& sample : legacy.samples)
            logFor(sample.timestamp).samples.push_back(sample);
        // The day files kept only the clock time; the file's own day dates the events.
        for (const MonitorEvent& old : legacy.events) {
            MonitorEvent event;
            event.id = old.id;
            event.timestamp = legacyEventDate(*dayKey, old.time);
            event.time = MonitorEvent::formattedTime(event.timestamp);
            event.level = old.level;
            event.source = old.source;
            event.title = old.title;
            event.detail = old.detail;
            logFor(event.timestamp).events.push_back(std::move(event));
        }
        for (auto& [key, log] : logs) {
            sortOldestFirst(log.samples);
            sortNewestFirst(log.events);
            save(log);
        }
        removeOrFail(Operation::migration, path);
    }
}

}  // namespace tarvel
