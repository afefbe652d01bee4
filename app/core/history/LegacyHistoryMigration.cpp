// Conversion of the older one-file-per-day history into 12-hour slot files.
#include "app/core/history/DailyMonitorStore.h"

#include <QFile>

#include <map>
#include <set>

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
            legacy = parseBoundedJson(text->constBegin(), text->constEnd(), fileJsonLimits).get<LegacyDailyMonitorLog>();
        } catch (const std::exception& e) {
            // Json::exception and DecodingError alike: the file stays for the next start.
            reportFailure(Operation::migration, path, QString::fromUtf8(e.what()));
            throw DecodingError(e.what());
        }

        // Merged into the slot files that already exist. A day file whose migration stopped
        // part-way (a save or its deletion failed) is merged again at the next start: what a
        // slot already holds, a sample at its time or an event with its id, is not added twice.
        struct Merge {
            DailyMonitorLog log;
            std::set<qint64> sampleTimes;
            std::set<QUuid> eventIds;
        };
        std::map<QString, Merge> logs;
        auto mergeFor = [&](const QDateTime& date) -> Merge& {
            const QString key = slotKey(date);
            auto it = logs.find(key);
            if (it == logs.end()) {
                Merge merge{load(key).log, {}, {}};
                for (const DailyMonitorSample& sample : merge.log.samples)
                    merge.sampleTimes.insert(sample.timestamp.toMSecsSinceEpoch());
                for (const MonitorEvent& event : merge.log.events)
                    merge.eventIds.insert(event.id);
                it = logs.emplace(key, std::move(merge)).first;
            }
            return it->second;
        };
        for (const DailyMonitorSample& sample : legacy.samples) {
            Merge& merge = mergeFor(sample.timestamp);
            if (merge.sampleTimes.insert(sample.timestamp.toMSecsSinceEpoch()).second)
                merge.log.samples.push_back(sample);
        }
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
            Merge& merge = mergeFor(event.timestamp);
            if (merge.eventIds.insert(event.id).second)
                merge.log.events.push_back(std::move(event));
        }
        for (auto& [key, merge] : logs) {
            sortOldestFirst(merge.log.samples);
            sortNewestFirst(merge.log.events);
            save(merge.log);
        }
        removeOrFail(Operation::migration, path);
    }
}

}  // namespace tarvel
