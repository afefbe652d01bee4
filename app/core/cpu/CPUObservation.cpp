#include "app/core/cpu/CPUObservation.h"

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
    return QStringLiteral("running");
}

void to_json(Json& j, const CPUObservation& o)
{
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

void from_json(const Json& j, CPUObservation& o)
{
    o.id = json::uuidMember(j, "id");

    const QString kind = json::stringMember(j, "kind");
    if (kind == u"load")
        o.kind = CPUObservation::Kind::load;
    else if (kind == u"thermal")
        o.kind = CPUObservation::Kind::thermal;
    else
        throw DecodingError("\"kind\": unknown value \"" + kind.toStdString() + "\"");

    o.startedAt = json::dateMember(j, "startedAt");
    o.observedAt = json::dateMember(j, "observedAt");

    const QString state = json::stringMember(j, "state");
    if (state == u"running")
        o.state = CPUObservation::State::running;
    else if (state == u"ended")
        o.state = CPUObservation::State::ended;
    else if (state == u"interrupted")
        o.state = CPUObservation::State::interrupted;
    else
        throw DecodingError("\"state\": unknown value \"" + state.toStdString() + "\"");

    o.maximumUsage = json::doubleMember(j, "maximumUsage");
    o.maximumPressure = int(json::integerMember(j, "maximumPressure"));
    o.startWasAlreadyActive = json::boolMember(j, "startWasAlreadyActive");
}

}  // namespace tarvel
