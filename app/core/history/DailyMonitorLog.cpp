/*
 * Builds the stored samples from live snapshots, brings a log into the form its JSON can hold, and
 * converts it to and from that JSON. The conversions nest: a log passes on to its samples and
 * events, and a sample to its resource figures and two application snapshots. storedForm() cuts
 * every time to whole seconds, so entries can end up with equal times, and the stable sorts then
 * keep their given order.
 */
#include "app/core/history/DailyMonitorLog.h"

#include "app/core/texts/JsonArrays.h"
#include "app/core/ResourceFigures.h"

#include <QTimeZone>

#include <algorithm>

namespace tarvel {

PersistedAIApplicationSnapshot::PersistedAIApplicationSnapshot(const AIApplicationSnapshot& slot)
    : isRunning(slot.isRunning),
      isAvailable(slot.isAvailable),
      appName(slot.appName),
      applicationVersion(slot.applicationVersion),
      cpuUsage(slot.cpuUsage),
      memoryBytes(slot.memoryBytes)
{
}

// The two application snapshots are narrowed here to the fields that are stored.
DailyMonitorSample::DailyMonitorSample(const LocalMonitorSnapshot& snapshot)
    : timestamp(snapshot.refreshedAt), chatGPT(snapshot.chatGPT), ollama(snapshot.ollama)
{
    copyResourceFigures(snapshot, *this);
}

namespace {

// Cuts 12:00:05.900 to 12:00:05 and moves the date to UTC, so the year checked is the UTC year.
// False means the date is invalid or its year does not fit; in the second case it has been changed
// all the same.
bool truncateToWholeSeconds(QDateTime& date)
{
    if (!date.isValid())
        return false;
    date = QDateTime::fromSecsSinceEpoch(date.toSecsSinceEpoch(), QTimeZone::utc());
    const int year = date.date().year();
    return year >= 1 && year <= 9999;  // what the four-digit year of the text holds
}

}  // namespace

void sortOldestFirst(std::vector<DailyMonitorSample>& samples)
{
    std::stable_sort(samples.begin(), samples.end(), [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
}

// Events of the same second stay in the order they came in, so a list that was newest first
// remains so.
void sortNewestFirst(std::vector<MonitorEvent>& events)
{
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.timestamp > b.timestamp; });
}

std::optional<DailyMonitorLog> storedForm(const DailyMonitorLog& log)
{
    // Works on a copy; the caller's log keeps its exact times.
    DailyMonitorLog stored = log;
    bool writable = true;
    for (DailyMonitorSample& sample : stored.samples)
        writable = truncateToWholeSeconds(sample.timestamp) && writable;
    for (MonitorEvent& event : stored.events) {
        writable = truncateToWholeSeconds(event.timestamp) && writable;
        // A CPU observation has two times of its own, which must pass the same check as the
        // event's.
        if (event.cpuObservation) {
            writable = truncateToWholeSeconds(event.cpuObservation->startedAt) && writable;
            writable = truncateToWholeSeconds(event.cpuObservation->observedAt) && writable;
        }
    }
    // A single unfit date refuses the whole log; no sample or event is dropped to save the rest.
    if (!writable)
        return std::nullopt;
    return stored;
}

void to_json(Json& j, const PersistedAIApplicationSnapshot& v)
{
    j = json::objectWithRoom(6);
    j["isRunning"] = v.isRunning;
    j["isAvailable"] = v.isAvailable;
    j["appName"] = json::text(v.appName);
    if (v.applicationVersion)
        j["applicationVersion"] = json::text(*v.applicationVersion);
    j["cpuUsage"] = v.cpuUsage;
    j["memoryBytes"] = v.memoryBytes;
}

void from_json(const Json& j, PersistedAIApplicationSnapshot& v)
{
    v.isRunning = json::boolMember(j, "isRunning");
    v.isAvailable = json::boolMember(j, "isAvailable");
    v.appName = json::stringMember(j, "appName");
    // Missing and null both mean no version, and the reset clears what a reused v held before.
    if (auto it = j.find("applicationVersion"); it != j.end() && !it->is_null())
        v.applicationVersion = json::string(*it);
    else
        v.applicationVersion.reset();
    v.cpuUsage = json::doubleMember(j, "cpuUsage");
    v.memoryBytes = json::unsignedMember(j, "memoryBytes");
}

void to_json(Json& j, const DailyMonitorSample& v)
{
    j = json::objectWithRoom(12);
    j["timestamp"] = json::text(isoDateText(v.timestamp));
    // The figures go straight into the sample's own object, beside the timestamp and the
    // applications, not into a nested one.
    writeResourceFigures(j, v);
    j["chatGPT"] = v.chatGPT;
    j["ollama"] = v.ollama;
}

void from_json(const Json& j, DailyMonitorSample& v)
{
    v.timestamp = json::dateMember(j, "timestamp");
    readResourceFigures(j, v);
    v.chatGPT = json::member(j, "chatGPT").get<PersistedAIApplicationSnapshot>();
    v.ollama = json::member(j, "ollama").get<PersistedAIApplicationSnapshot>();
}

void to_json(Json& j, const DailyMonitorLog& v)
{
    j = Json::object();
    j["schemaVersion"] = v.schemaVersion;
    j["slotKey"] = json::text(v.slotKey);
    j["samples"] = json::array(v.samples);
    j["events"] = json::array(v.events);
}

// The schema version is read but not judged here; a caller that depends on it has to compare it
// itself.
void from_json(const Json& j, DailyMonitorLog& v)
{
    v.schemaVersion = json::integerMember(j, "schemaVersion");
    v.slotKey = json::stringMember(j, "slotKey");
    v.samples = json::arrayMember<DailyMonitorSample>(j, "samples");
    v.events = json::arrayMember<MonitorEvent>(j, "events");
}

// Differs from the current log only in having a dayKey in place of the slotKey; samples and events
// go through the same readers, so a change to those affects old logs too.
void from_json(const Json& j, LegacyDailyMonitorLog& v)
{
    v.schemaVersion = json::integerMember(j, "schemaVersion");
    v.dayKey = json::stringMember(j, "dayKey");
    v.samples = json::arrayMember<DailyMonitorSample>(j, "samples");
    v.events = json::arrayMember<MonitorEvent>(j, "events");
}

}  // namespace tarvel
