/*
 * Converts events and their levels to and from the JSON they are stored as, and gives the clock
 * text an event shows. An event is written through the converters of its level and, when it has
 * one, its CPU observation; reading takes the same way back. Reading is strict about the level but
 * accepts a missing or null timestamp or CPU observation.
 */
#include "app/core/events/MonitorEvent.h"

#include "app/core/SystemTimeZone.h"

#include <QLocale>
#include <QTimeZone>

namespace tarvel {

void to_json(Json& j, const EventLevel& level)
{
    const char* name = level == EventLevel::info ? "info" : level == EventLevel::warning ? "warning" : "critical";
    j = Json::object();
    j[name] = Json::object();
}

void from_json(const Json& j, EventLevel& level)
{
    if (!j.is_object())
        throw DecodingError("EventLevel: expected an object");
    // Counts the known case names present: {"warning":{}} gives 1, {"info":{},"critical":{}} gives
    // 2 and {} gives 0. Unknown names are not counted, so they do no harm beside a known one.
    // level may already be overwritten when this throws.
    int found = 0;
    const Json* value = nullptr;
    for (auto [name, candidate] : {std::pair{"info", EventLevel::info},
                                   std::pair{"warning", EventLevel::warning},
                                   std::pair{"critical", EventLevel::critical}}) {
        if (auto it = j.find(name); it != j.end()) {
            ++found;
            value = &*it;
            level = candidate;
        }
    }
    if (found != 1)
        throw DecodingError("Invalid number of keys found, expected one.");
    if (!value->is_object())
        throw DecodingError("EventLevel: expected an object as the value of its case");
}

QString MonitorEvent::formattedTime(const QDateTime& date)
{
    // A fixed locale keeps the text the same whatever the system's language is.
    static const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    return japanese.toString(date.toTimeZone(systemTimeZone()), QStringLiteral("HH:mm:ss"));
}

void to_json(Json& j, const MonitorEvent& e)
{
    j = Json::object();
    j["id"] = json::text(uuidText(e.id));
    j["timestamp"] = json::text(isoDateText(e.timestamp));
    j["time"] = json::text(e.time);
    j["level"] = e.level;
    j["source"] = json::text(e.source);
    j["title"] = json::text(e.title);
    j["detail"] = json::text(e.detail);
    if (e.cpuObservation)
        j["cpuObservation"] = *e.cpuObservation;
}

void from_json(const Json& j, MonitorEvent& e)
{
    e.id = json::uuidMember(j, "id");
    // A missing or null timestamp becomes distantPast() instead of making the event unreadable.
    if (auto it = j.find("timestamp"); it == j.end() || it->is_null())
        e.timestamp = distantPast();
    else
        e.timestamp = json::dateMember(j, "timestamp");
    e.time = json::stringMember(j, "time");
    e.level = json::member(j, "level").get<EventLevel>();
    e.source = json::stringMember(j, "source");
    e.title = json::stringMember(j, "title");
    e.detail = json::stringMember(j, "detail");
    // The reset matters when e is reused, as it would otherwise keep its earlier observation.
    if (auto it = j.find("cpuObservation"); it != j.end() && !it->is_null())
        e.cpuObservation = it->get<CPUObservation>();
    else
        e.cpuObservation.reset();
}

}  // namespace tarvel
