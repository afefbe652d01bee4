#pragma once

#include "app/core/texts/JsonSupport.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace tarvel {

// One AI application the program watches beyond those it knows by name: presence only,
// never its CPU or memory use.
struct AdditionalAIApplicationDefinition {
    // What the program can observe of the application; written and read as "presenceOnly".
    enum class MonitoringSupport { presenceOnly };

    QString id;  // stable; also part of event keys
    QString displayName;
    // A running application with one of these desktop-file ids counts...
    QStringList bundleIdentifiers;
    // ...or else one with one of these names.
    QStringList applicationNames;
    MonitoringSupport monitoringSupport = MonitoringSupport::presenceOnly;
    // A Japanese key text, looked up before it is shown.
    QString supportMessage;

    bool operator==(const AdditionalAIApplicationDefinition&) const = default;
};

void to_json(Json& j, const AdditionalAIApplicationDefinition::MonitoringSupport& support);
// Any text but "presenceOnly" is a DecodingError.
void from_json(const Json& j, AdditionalAIApplicationDefinition::MonitoringSupport& support);
void to_json(Json& j, const AdditionalAIApplicationDefinition& definition);
void from_json(const Json& j, AdditionalAIApplicationDefinition& definition);

// The catalog resource ":/AIApplicationCatalog.json".
struct AdditionalAIApplicationCatalog {
    qint64 schemaVersion = 1;  // required, not interpreted
    std::vector<AdditionalAIApplicationDefinition> applications;

    bool operator==(const AdditionalAIApplicationCatalog&) const = default;

    // The applications of a catalog document; empty when it is not valid JSON or any part
    // of it (any one entry included) does not have the catalog's form.
    static std::vector<AdditionalAIApplicationDefinition> decodeApplications(const QByteArray& document);
    // The applications of the catalog shipped with the program; empty on any failure.
    static std::vector<AdditionalAIApplicationDefinition> loadBundled();
};

void to_json(Json& j, const AdditionalAIApplicationCatalog& catalog);
void from_json(const Json& j, AdditionalAIApplicationCatalog& catalog);

// One catalog application's state at the last check.
struct AdditionalAIApplicationStatus {
    QString id;
    QString displayName;
    bool isRunning = false;
    AdditionalAIApplicationDefinition::MonitoringSupport monitoringSupport =
        AdditionalAIApplicationDefinition::MonitoringSupport::presenceOnly;
    // Already looked up in the display language of the last check.
    QString supportMessage;

    bool operator==(const AdditionalAIApplicationStatus&) const = default;
};

void to_json(Json& j, const AdditionalAIApplicationStatus& status);
void from_json(const Json& j, AdditionalAIApplicationStatus& status);

}  // namespace tarvel
