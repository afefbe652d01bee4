/*
 * Turns a CPU episode into JSON and back. The texts of its kind and state come from the rawValue
 * overloads in both directions, so writer and reader cannot drift apart in spelling. Reading
 * throws on an unknown text instead of choosing a default.
 */
#include "app/core/cpu/CPUObservation.h"

#include <initializer_list>
#include <string>

namespace tarvel {

QString rawValue(CPUObservation::Kind kind)
{
    return kind == CPUObservation::Kind::load ? QStringLiteral("load") : QStringLiteral("thermal");
}

QString rawValue(CPUObservation::State state)
{
    switch (state) {
    case CPUObservation::State::running: return QStringLiteral("running");
    case CPUObservation::State::ended: return QStringLiteral("ended");
    case CPUObservation::State::interrupted: return QStringLiteral("interrupted");
    }
    // Reached only by a number that is none of the three states; the function must still return a
    // text.
    return QStringLiteral("running");
}

namespace {

// The case whose text the member holds: read through the same rawValue that writes it, so a
// text is spelt once. Any other text fails, naming the member.
template <typename Case>
Case caseMember(const Json& j, const char* key, std::initializer_list<Case> cases)
{
    const QString text = json::stringMember(j, key);
    // A case left out of the list is refused here even though to_json can write it, so a new case
    // must be added to the caller's list too.
    for (const Case c : cases) {
        if (rawValue(c) == text)
            return c;
    }
    throw DecodingError("\"" + std::string(key) + "\": unknown value \"" + text.toStdString() + "\"");
}

}  // namespace

void to_json(Json& j, const CPUObservation& o)
{
    // Replaces whatever j held, so no older key survives.
    j = Json::object();
    j["id"] = json::text(uuidText(o.id));
    j["kind"] = json::text(rawValue(o.kind));
    j["startedAt"] = json::text(isoDateText(o.startedAt));
    j["observedAt"] = json::text(isoDateText(o.observedAt));
    j["state"] = json::text(rawValue(o.state));
    j["maximumUsage"] = o.maximumUsage;
    j["maximumPressure"] = o.maximumPressure;
    j["startWasAlreadyActive"] = o.startWasAlreadyActive;
}

// Fills o member by member: when a later member throws, the earlier ones have already been
// overwritten.
void from_json(const Json& j, CPUObservation& o)
{
    o.id = json::uuidMember(j, "id");

    o.kind = caseMember(j, "kind", {CPUObservation::Kind::load, CPUObservation::Kind::thermal});

    o.startedAt = json::dateMember(j, "startedAt");
    o.observedAt = json::dateMember(j, "observedAt");

    o.state = caseMember(j, "state", {CPUObservation::State::running, CPUObservation::State::ended,
                                      CPUObservation::State::interrupted});

    o.maximumUsage = json::doubleMember(j, "maximumUsage");
    o.maximumPressure = int(json::integerMember(j, "maximumPressure"));
    o.startWasAlreadyActive = json::boolMember(j, "startWasAlreadyActive");
}

}  // namespace tarvel
