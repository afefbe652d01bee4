/*
 * Converts catalog definitions and statuses to and from JSON and loads the catalog the program
 * ships. loadBundled() reads the resource and hands its bytes to decodeApplications(), which
 * parses them and lets the from_json overloads build the catalog, its definitions and their text
 * lists in turn. Those overloads report a wrong form by throwing; decodeApplications() is where
 * the throws end and become an empty list. The member names a to_json writes are the ones its
 * from_json asks for, so the two must change together.
 */
#include "app/core/applications/AdditionalAIApplicationCatalog.h"

#include "app/core/BundledResources.h"
#include "app/core/texts/JsonArrays.h"

#include <QFile>

namespace tarvel {

namespace {

using MonitoringSupport = AdditionalAIApplicationDefinition::MonitoringSupport;

Json textList(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(json::text(text));
    return list;
}

QStringList textListMember(const Json& object, const char* key)
{
    const Json& value = json::member(object, key);
    // Checked first because a loop over a Json that is a plain string would visit that string once
    // and pass "abc" off as a list of one text.
    if (!value.is_array())
        throw DecodingError(std::string("\"") + key + "\" is not an array");
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(value.size()));
    for (const Json& item : value)
        texts << json::string(item);
    return texts;
}

}  // namespace

void to_json(Json& j, const MonitoringSupport&) { j = "presenceOnly"; }

void from_json(const Json& j, MonitoringSupport& support)
{
    if (json::string(j) != u"presenceOnly")
        throw DecodingError("unknown monitoringSupport");
    support = MonitoringSupport::presenceOnly;
}

void to_json(Json& j, const AdditionalAIApplicationDefinition& d)
{
    j = Json::object();
    j["id"] = json::text(d.id);
    j["displayName"] = json::text(d.displayName);
    j["bundleIdentifiers"] = textList(d.bundleIdentifiers);
    j["applicationNames"] = textList(d.applicationNames);
    j["monitoringSupport"] = d.monitoringSupport;
    j["supportMessage"] = json::text(d.supportMessage);
}

void from_json(const Json& j, AdditionalAIApplicationDefinition& d)
{
    d.id = json::stringMember(j, "id");
    d.displayName = json::stringMember(j, "displayName");
    d.bundleIdentifiers = textListMember(j, "bundleIdentifiers");
    d.applicationNames = textListMember(j, "applicationNames");
    // Goes through the from_json above, so an unknown support text fails the whole definition.
    d.monitoringSupport = json::member(j, "monitoringSupport").get<MonitoringSupport>();
    d.supportMessage = json::stringMember(j, "supportMessage");
}

void to_json(Json& j, const AdditionalAIApplicationCatalog& c)
{
    j = Json::object();
    j["schemaVersion"] = c.schemaVersion;
    j["applications"] = json::array(c.applications);
}

void from_json(const Json& j, AdditionalAIApplicationCatalog& c)
{
    c.schemaVersion = json::integerMember(j, "schemaVersion");
    c.applications = json::arrayMember<AdditionalAIApplicationDefinition>(j, "applications");
}

std::vector<AdditionalAIApplicationDefinition>
AdditionalAIApplicationCatalog::decodeApplications(const QByteArray& document)
{
    // The last argument turns off parse exceptions: broken text comes back as a discarded value.
    // The catches below are for well-formed JSON of the wrong shape.
    const Json root = Json::parse(document.begin(), document.end(), nullptr, false);
    if (root.is_discarded())
        return {};
    try {
        return root.get<AdditionalAIApplicationCatalog>().applications;
    } catch (const Json::exception&) {
        return {};
    } catch (const DecodingError&) {
        return {};
    }
}

std::vector<AdditionalAIApplicationDefinition> AdditionalAIApplicationCatalog::loadBundled()
{
    // Before the open, since a ":/" path is found only among resources already registered with Qt.
    ensureBundledResources();
    QFile file(QStringLiteral(":/AIApplicationCatalog.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decodeApplications(file.readAll());
}

void to_json(Json& j, const AdditionalAIApplicationStatus& s)
{
    j = Json::object();
    j["id"] = json::text(s.id);
    j["displayName"] = json::text(s.displayName);
    j["isRunning"] = s.isRunning;
    j["monitoringSupport"] = s.monitoringSupport;
    j["supportMessage"] = json::text(s.supportMessage);
}

void from_json(const Json& j, AdditionalAIApplicationStatus& s)
{
    s.id = json::stringMember(j, "id");
    s.displayName = json::stringMember(j, "displayName");
    s.isRunning = json::boolMember(j, "isRunning");
    s.monitoringSupport = json::member(j, "monitoringSupport").get<MonitoringSupport>();
    s.supportMessage = json::stringMember(j, "supportMessage");
}

}  // namespace tarvel
