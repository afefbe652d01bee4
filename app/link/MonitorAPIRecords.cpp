/*
 * Builds the parent's API records from the monitor's live values and gives them their JSON forms
 * in both directions. Figures are bounded as to_json writes them, and the from_json readers hold
 * them to the same maxima, so the two sides of a pair have to change together. A reader that
 * throws DecodingError makes the client's get report decodingFailed; get decodes on a worker
 * thread, so the readers work from their arguments alone. The snapshot reader makes one further
 * pass at its end, because the limit on its applications and models depends on the processor count
 * sent beside them.
 */
#include "app/link/MonitorAPIRecords.h"

#include "app/core/texts/JsonArrays.h"
#include "app/core/PlausibleFigures.h"
#include "app/core/ResourceFigures.h"
#include "platform/WatchedAIApplications.h"

#include <algorithm>
#include <cmath>

namespace tarvel {

namespace {

// Optional members: left out when empty; on reading, missing or null means empty.
const Json* presentMember(const Json& j, const char* key)
{
    // Looking up a key in a JSON value that is not an object finds nothing, so without this check
    // a number or an array would pass as an object whose optional members are all missing.
    if (!j.is_object())
        throw DecodingError(std::string("expected an object holding \"") + key + "\"");
    auto it = j.find(key);
    // The pointer leads into j and is good only as long as j is unchanged. It says that the member
    // is there, not that it has the right type; that is left to the reader the caller picks.
    return it == j.end() || it->is_null() ? nullptr : &*it;
}

// Only a missing value drops the key: an optional that holds an empty string still gets its
// member.
void putText(Json& j, const char* key, const std::optional<QString>& value)
{
    if (value)
        j[key] = json::text(*value);
}

template <typename T>
void putValue(Json& j, const char* key, const std::optional<T>& value)
{
    if (value)
        j[key] = *value;
}

std::optional<QString> optionalText(const Json& j, const char* key)
{
    // The value is wrapped in an optional so that both branches of the conditional share a type. A
    // member that is present but unusable is not turned into an empty one here; it goes to the
    // strict reader.
    return presentMember(j, key) ? std::optional(json::stringMember(j, key)) : std::nullopt;
}

std::optional<double> optionalFigure(const Json& j, const char* key, double maximum)
{
    return presentMember(j, key) ? std::optional(plausible::figureMember(j, key, maximum)) : std::nullopt;
}

std::optional<quint64> optionalBytes(const Json& j, const char* key, quint64 maximum)
{
    return presentMember(j, key) ? std::optional(plausible::bytesMember(j, key, maximum)) : std::nullopt;
}

std::optional<qint64> optionalCount(const Json& j, const char* key, qint64 maximum)
{
    return presentMember(j, key) ? std::optional(plausible::countMember(j, key, maximum)) : std::nullopt;
}

// CPU-seconds per second of an application or model, on a machine of unknown processors; the
// snapshot holds them to its own processor count once it is read.
constexpr double anyMachineCPUSeconds = plausible::maximumCPUSeconds(plausible::maximumProcessors);

// An optional figure that is not a number at all is left out rather than written as 0.
std::optional<double> writtenOptional(const std::optional<double>& value, double maximum)
{
    // A NaN or infinite reading therefore ends as an absent key, which optionalFigure reads back
    // as empty, so the child sees "unknown" and not a false zero.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return plausible::writtenFigure(*value, maximum);
}

std::optional<quint64> writtenOptional(const std::optional<quint64>& value, quint64 maximum)
{
    // Integers have no NaN or infinity, so an engaged value needs only its upper bound.
    return value ? std::optional(plausible::writtenFigure(*value, maximum)) : std::nullopt;
}

template <typename T>
T objectMember(const Json& j, const char* key)
{
    // The conversion runs the from_json of T, so an error thrown inside a nested record leaves
    // through here and fails the record that holds it.
    return json::member(j, key).get<T>();
}

}  // namespace

// These words are part of the API, so they must not change with the enumerators' names.
QString healthText(LocalMonitorHealth health)
{
    switch (health) {
    case LocalMonitorHealth::normal: return QStringLiteral("normal");
    case LocalMonitorHealth::warning: return QStringLiteral("warning");
    case LocalMonitorHealth::critical: return QStringLiteral("critical");
    }
    // Reached only by a value outside the three enumerators, which is then sent as normal.
    return QStringLiteral("normal");
}

// Events use upper-case words of their own, and a warning is shortened: EventLevel::warning gives
// "WARN", while the health text for a warning is "warning".
QString eventLevelText(EventLevel level)
{
    switch (level) {
    case EventLevel::info: return QStringLiteral("INFO");
    case EventLevel::warning: return QStringLiteral("WARN");
    case EventLevel::critical: return QStringLiteral("CRITICAL");
    }
    return QStringLiteral("INFO");
}

// Builders ------------------------------------------------------------------------------

MonitorAPIMetrics::MonitorAPIMetrics(const LocalMonitorSnapshot& s)
    : cpuCount(s.cpuCount), memoryPressure(s.memoryPressure), uptime(s.uptime), available(s.isAvailable)
{
    copyResourceFigures(s, *this);
}

MonitorAPIAIApplication::MonitorAPIAIApplication(const AIApplicationSnapshot& slot)
    : name(slot.appName),
      running(slot.isRunning),
      available(slot.isAvailable),
      applicationVersion(slot.applicationVersion),
      cpuUsage(slot.cpuUsage),
      memoryBytes(slot.memoryBytes)
{
}

// The context length is rewrapped as a 64-bit optional, so an unknown length stays empty instead
// of becoming 0.
MonitorAPIModel::MonitorAPIModel(const RunningAIModel& m)
    : id(m.id),
      name(m.name),
      runtime(m.runtime),
      sizeBytes(m.sizeBytes),
      contextLength(m.contextLength ? std::optional<qint64>(*m.contextLength) : std::nullopt),
      processor(m.processor),
      applicationVersion(m.applicationVersion),
      cpuUsage(m.cpuUsage),
      memoryBytes(m.memoryBytes)
{
}

// The level becomes text at this point, so the record carries the API's word and not the
// enumerator.
MonitorAPIEvent::MonitorAPIEvent(const MonitorEvent& e)
    : id(e.id), time(e.time), level(eventLevelText(e.level)), source(e.source), title(e.title), detail(e.detail)
{
}

// Takes its health from the same resourceHealth() as the snapshot response, so both answers agree
// when built from one snapshot. The schema, service, API version and read-only members are not set
// from the snapshot.
MonitorAPIStatusResponse::MonitorAPIStatusResponse(const LocalMonitorSnapshot& s)
    : snapshotAvailable(s.isAvailable),
      hostName(s.hostName),
      refreshedAt(s.refreshedAt),
      health(healthText(s.resourceHealth()))
{
}

MonitorAPISnapshotResponse::MonitorAPISnapshotResponse(const LocalMonitorSnapshot& s)
    : host{s.hostName, s.operatingSystem, s.processorName, s.isAvailable, s.unavailableReason},
      metrics(s),
      aiApplications{MonitorAPIAIApplication(s.chatGPT), MonitorAPIAIApplication(s.ollama)},
      health(healthText(s.resourceHealth())),
      refreshedAt(s.refreshedAt)
{
    for (const RunningAIModel& model : s.runningModels)
        aiModels.emplace_back(model);

    // The Codex service reading gets a row of its own unless a row already stands for
    // the ChatGPT application.
    const WatchedAIApplication& codex = WatchedAIApplications::codexService();
    const QString& chatGPTRuntime = codex.key;
    // Only an exact match of the runtime counts, so a model whose runtime differs from the key in
    // letter case alone does not keep the extra row away. This must run after the loop above has
    // filled aiModels.
    const bool hasChatGPTRow = std::any_of(aiModels.begin(), aiModels.end(), [&](const MonitorAPIModel& m) {
        return m.runtime.compare(chatGPTRuntime, Qt::CaseSensitive) == 0;
    });
    // With two running models, neither of them under the Codex key, and ChatGPT running, the list
    // gets three rows, the added one last. If ChatGPT is not running, or a row already has that
    // runtime, it stays at two.
    if (s.chatGPT.isRunning && !hasChatGPTRow) {
        MonitorAPIModel row;
        row.id = codexServiceRowID;
        row.name = codex.displayName;
        row.runtime = chatGPTRuntime;
        // An application that runs but could not be read still gets its row, with the version, CPU
        // and memory left empty; to_json then omits those keys instead of sending figures that
        // were never measured.
        if (s.chatGPT.isAvailable) {
            row.applicationVersion = s.chatGPT.applicationVersion;
            row.cpuUsage = s.chatGPT.cpuUsage;
            row.memoryBytes = s.chatGPT.memoryBytes;
        }
        aiModels.push_back(std::move(row));
    }
}

// JSON forms ----------------------------------------------------------------------------

void to_json(Json& j, const MonitorAPIHost& v)
{
    // Starting from a fresh object discards whatever j held before, and makes the result an object
    // even where members are left out.
    j = Json::object();
    j["name"] = json::text(v.name);
    j["operatingSystem"] = json::text(v.operatingSystem);
    j["processorName"] = json::text(v.processorName);
    j["available"] = v.available;
    putText(j, "unavailableReason", v.unavailableReason);
}

void from_json(const Json& j, MonitorAPIHost& v)
{
    v.name = json::stringMember(j, "name");
    v.operatingSystem = json::stringMember(j, "operatingSystem");
    v.processorName = json::stringMember(j, "processorName");
    v.available = json::boolMember(j, "available");
    v.unavailableReason = optionalText(j, "unavailableReason");
}

void to_json(Json& j, const MonitorAPIMetrics& v)
{
    j = Json::object();
    writeResourceFigures(j, plausible::writtenFigures(v));
    // The lower bound of 1 matches the reader, which refuses a count below 1.
    j["cpuCount"] = plausible::writtenFigure(v.cpuCount, 1, plausible::maximumProcessors);
    j["memoryPressure"] = json::text(rawValue(v.memoryPressure));
    j["uptime"] = plausible::writtenFigure(v.uptime, plausible::maximumUptimeSeconds);
    j["available"] = v.available;
}

void from_json(const Json& j, MonitorAPIMetrics& v)
{
    readResourceFigures(j, v);
    // Has to follow the line above, since it judges the figures that were just read into v.
    plausible::requireReadings(v);
    v.cpuCount = plausible::countMember(j, "cpuCount", plausible::maximumProcessors);
    // countMember is given only an upper limit, so the lower one is checked here. The count is
    // also what the snapshot reader derives its CPU limit from.
    if (v.cpuCount < 1)
        throw DecodingError("\"cpuCount\": a machine has a processor");
    // Older parents did not send the memory pressure; they are taken as normal.
    v.memoryPressure = MemoryPressureState::normal;
    // Only a missing or null member keeps the default. A text that names no known state, such as
    // "high", fails the record instead of passing as normal.
    if (presentMember(j, "memoryPressure")) {
        const auto state = memoryPressureStateFromRawValue(json::stringMember(j, "memoryPressure"));
        if (!state)
            throw DecodingError("\"memoryPressure\": expected \"normal\", \"warning\" or \"critical\"");
        v.memoryPressure = *state;
    }
    v.uptime = plausible::figureMember(j, "uptime", plausible::maximumUptimeSeconds);
    v.available = json::boolMember(j, "available");
}

void to_json(Json& j, const MonitorAPIAIApplication& v)
{
    j = Json::object();
    j["name"] = json::text(v.name);
    j["running"] = v.running;
    j["available"] = v.available;
    putText(j, "applicationVersion", v.applicationVersion);
    j["cpuUsage"] = plausible::writtenFigure(v.cpuUsage, anyMachineCPUSeconds);
    j["memoryBytes"] = plausible::writtenFigure(v.memoryBytes, plausible::maximumMemoryBytes);
}

void from_json(const Json& j, MonitorAPIAIApplication& v)
{
    v.name = json::stringMember(j, "name");
    v.running = json::boolMember(j, "running");
    v.available = json::boolMember(j, "available");
    v.applicationVersion = optionalText(j, "applicationVersion");
    // An application does not know its machine's processor count, so the bound here is that of the
    // largest plausible machine. The snapshot reader narrows it afterwards.
    v.cpuUsage = plausible::figureMember(j, "cpuUsage", anyMachineCPUSeconds);
    v.memoryBytes = plausible::bytesMember(j, "memoryBytes", plausible::maximumMemoryBytes);
}

void to_json(Json& j, const MonitorAPIModel& v)
{
    j = Json::object();
    j["id"] = json::text(v.id);
    j["name"] = json::text(v.name);
    j["runtime"] = json::text(v.runtime);
    putValue(j, "sizeBytes", writtenOptional(v.sizeBytes, plausible::maximumMemoryBytes));
    // Written directly because the writtenOptional overloads take only double and quint64, while
    // this is a signed count that also has a lower bound of 0.
    if (v.contextLength)
        j["contextLength"] = plausible::writtenFigure(*v.contextLength, 0, plausible::maximumContextLength);
    putText(j, "processor", v.processor);
    putText(j, "applicationVersion", v.applicationVersion);
    putValue(j, "cpuUsage", writtenOptional(v.cpuUsage, anyMachineCPUSeconds));
    putValue(j, "memoryBytes", writtenOptional(v.memoryBytes, plausible::maximumMemoryBytes));
}

void from_json(const Json& j, MonitorAPIModel& v)
{
    v.id = json::stringMember(j, "id");
    v.name = json::stringMember(j, "name");
    v.runtime = json::stringMember(j, "runtime");
    // From here on each member may be missing or null, unlike the three texts above, which
    // identify the row.
    v.sizeBytes = optionalBytes(j, "sizeBytes", plausible::maximumMemoryBytes);
    v.contextLength = optionalCount(j, "contextLength", plausible::maximumContextLength);
    v.processor = optionalText(j, "processor");
    v.applicationVersion = optionalText(j, "applicationVersion");
    v.cpuUsage = optionalFigure(j, "cpuUsage", anyMachineCPUSeconds);
    v.memoryBytes = optionalBytes(j, "memoryBytes", plausible::maximumMemoryBytes);
}

void to_json(Json& j, const MonitorAPIEvent& v)
{
    j = Json::object();
    // The id travels as text and is read back with uuidMember, so the two forms have to stay in
    // step.
    j["id"] = json::text(uuidText(v.id));
    j["time"] = json::text(v.time);
    j["level"] = json::text(v.level);
    j["source"] = json::text(v.source);
    j["title"] = json::text(v.title);
    j["detail"] = json::text(v.detail);
}

void from_json(const Json& j, MonitorAPIEvent& v)
{
    v.id = json::uuidMember(j, "id");
    v.time = json::stringMember(j, "time");
    // The level is kept as the text that came, without comparing it with the words eventLevelText
    // gives, so whoever shows an event must cope with an unfamiliar one.
    v.level = json::stringMember(j, "level");
    v.source = json::stringMember(j, "source");
    v.title = json::stringMember(j, "title");
    v.detail = json::stringMember(j, "detail");
}

void to_json(Json& j, const MonitorAPIStatusResponse& v)
{
    j = Json::object();
    j["schemaVersion"] = v.schemaVersion;
    j["service"] = json::text(v.service);
    j["apiVersion"] = json::text(v.apiVersion);
    j["readOnly"] = v.readOnly;
    j["snapshotAvailable"] = v.snapshotAvailable;
    j["hostName"] = json::text(v.hostName);
    j["refreshedAt"] = json::text(isoDateText(v.refreshedAt));
    j["health"] = json::text(v.health);
}

void from_json(const Json& j, MonitorAPIStatusResponse& v)
{
    // The version is stored, not compared with an expected one, so a different number does not by
    // itself fail the reading.
    v.schemaVersion = json::integerMember(j, "schemaVersion");
    v.service = json::stringMember(j, "service");
    v.apiVersion = json::stringMember(j, "apiVersion");
    v.readOnly = json::boolMember(j, "readOnly");
    v.snapshotAvailable = json::boolMember(j, "snapshotAvailable");
    v.hostName = json::stringMember(j, "hostName");
    v.refreshedAt = json::dateMember(j, "refreshedAt");
    v.health = json::stringMember(j, "health");
}

void to_json(Json& j, const MonitorAPISnapshotResponse& v)
{
    j = Json::object();
    j["schemaVersion"] = v.schemaVersion;
    // The nested records are written by their own to_json, which is where their figures are
    // bounded.
    j["host"] = v.host;
    j["metrics"] = v.metrics;
    j["aiApplications"] = json::array(v.aiApplications);
    j["aiModels"] = json::array(v.aiModels);
    j["health"] = json::text(v.health);
    j["refreshedAt"] = json::text(isoDateText(v.refreshedAt));
}

void from_json(const Json& j, MonitorAPISnapshotResponse& v)
{
    v.schemaVersion = json::integerMember(j, "schemaVersion");
    v.host = objectMember<MonitorAPIHost>(j, "host");
    // Must be read before the checks at the end, which take the processor count from it.
    v.metrics = objectMember<MonitorAPIMetrics>(j, "metrics");
    v.aiApplications = json::arrayMember<MonitorAPIAIApplication>(j, "aiApplications");
    v.aiModels = json::arrayMember<MonitorAPIModel>(j, "aiModels");
    v.health = json::stringMember(j, "health");
    v.refreshedAt = json::dateMember(j, "refreshedAt");
    // The parent's own processors bound what its applications and models can use.
    const double cpuSeconds = plausible::maximumCPUSeconds(v.metrics.cpuCount);
    // Usage equal to the limit passes. A single application above it fails the whole snapshot, not
    // just its own entry.
    for (const MonitorAPIAIApplication& application : v.aiApplications)
        if (application.cpuUsage > cpuSeconds)
            throw DecodingError("\"cpuUsage\": more than the parent's processors give");
    // A model without a usage counts as 0 for this comparison only; its optional stays empty in
    // the record.
    for (const MonitorAPIModel& model : v.aiModels)
        if (model.cpuUsage.value_or(0) > cpuSeconds)
            throw DecodingError("\"cpuUsage\": more than the parent's processors give");
}

void to_json(Json& j, const MonitorAPIEventsResponse& v)
{
    j = Json::object();
    j["schemaVersion"] = v.schemaVersion;
    j["limit"] = v.limit;
    j["events"] = json::array(v.events);
}

void from_json(const Json& j, MonitorAPIEventsResponse& v)
{
    v.schemaVersion = json::integerMember(j, "schemaVersion");
    // The limit is a value of its own and is not derived from the list, so three events may well
    // come with a limit of 100.
    v.limit = json::integerMember(j, "limit");
    v.events = json::arrayMember<MonitorAPIEvent>(j, "events");
}

void to_json(Json& j, const MonitorAPIHistorySample& v)
{
    j = Json::object();
    j["timestamp"] = json::text(isoDateText(v.timestamp));
    // The resource figures go into the same object as the timestamp, while the two applications
    // below become nested objects.
    writeResourceFigures(j, plausible::writtenFigures(v));
    j["chatGPT"] = v.chatGPT;
    j["ollama"] = v.ollama;
}

void from_json(const Json& j, MonitorAPIHistorySample& v)
{
    v.timestamp = json::dateMember(j, "timestamp");
    readResourceFigures(j, v);
    plausible::requireReadings(v);
    v.chatGPT = objectMember<MonitorAPIAIApplication>(j, "chatGPT");
    v.ollama = objectMember<MonitorAPIAIApplication>(j, "ollama");
}

void to_json(Json& j, const MonitorAPIHistoryResponse& v)
{
    j = Json::object();
    j["schemaVersion"] = v.schemaVersion;
    // Despite its name, this holds the slot key of the history window, as historyResponse fills it
    // in.
    j["dayKey"] = json::text(v.dayKey);
    j["recovered"] = v.recovered;
    j["samples"] = json::array(v.samples);
    j["events"] = json::array(v.events);
}

void from_json(const Json& j, MonitorAPIHistoryResponse& v)
{
    v.schemaVersion = json::integerMember(j, "schemaVersion");
    v.dayKey = json::stringMember(j, "dayKey");
    v.recovered = json::boolMember(j, "recovered");
    v.samples = json::arrayMember<MonitorAPIHistorySample>(j, "samples");
    v.events = json::arrayMember<MonitorAPIEvent>(j, "events");
}

void to_json(Json& j, const MonitorAPIReleaseResponse& v)
{
    // The client's releaseSession goes by the status alone, so this text does not decide there
    // whether a release succeeded.
    j = Json::object();
    j["released"] = json::text(v.released);
}

void from_json(const Json& j, MonitorAPIReleaseResponse& v)
{
    v.released = json::stringMember(j, "released");
}

void to_json(Json& j, const AdditionalAIApplicationsResponse& r)
{
    j = Json::object();
    j["schemaVersion"] = r.schemaVersion;
    j["applications"] = json::array(r.applications);
    // One time stands for the whole list. It is written with isoDateText and read with dateMember,
    // as in the other records, so a change of date format has to reach both.
    j["refreshedAt"] = json::text(isoDateText(r.refreshedAt));
}

void from_json(const Json& j, AdditionalAIApplicationsResponse& r)
{
    r.schemaVersion = json::integerMember(j, "schemaVersion");
    r.applications = json::arrayMember<AdditionalAIApplicationStatus>(j, "applications");
    r.refreshedAt = json::dateMember(j, "refreshedAt");
}

}  // namespace tarvel
