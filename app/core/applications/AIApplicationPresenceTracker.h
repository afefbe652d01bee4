#pragma once

#include "app/core/clients/AIProcessMonitorClient.h"
#include "platform/RunningApplications.h"

#include <QSet>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace tarvel {

// One application whose starts and stops become events.
struct AIApplicationEventDefinition {
    QString key;  // in the last-running map
    QString source;
    QString displayName;
    QSet<QString> bundleIdentifiers;
    QSet<QString> applicationNames;
};

// A change of an application's presence that is to become an event.
struct AIApplicationPresenceChange {
    enum class Kind { found, started, stopped };
    Kind kind = Kind::found;
    QString source;       // kept as it is, never looked up
    QString displayName;  // put into the event texts

    bool operator==(const AIApplicationPresenceChange&) const = default;
};

// Remembers whether each watched application was last seen running and tells which states are
// changes worth an event. Holds no texts and no clock; the event recorder raises the events.
class AIApplicationPresenceTracker {
public:
    // The six built-in applications, then those of the bundled catalog; built once.
    static const std::vector<AIApplicationEventDefinition>& definitions();

    // The state rule for one application. An unavailable state changes nothing; the first
    // state seen is stored, and is a change only when the application runs.
    std::optional<AIApplicationPresenceChange> record(const QString& key, const QString& source,
                                                      const QString& displayName, bool isRunning, bool isAvailable);

    // Every watched application from the running applications (none: the desktop's list is
    // unknown, so is every watched application's state), then Claude Code from the sampling
    // service's "Claude" reply (none when that failed). The command-line Claude counts as
    // stopped while the desktop application runs.
    std::vector<AIApplicationPresenceChange> recordAll(const std::optional<std::vector<RunningApplication>>& running,
                                                       const std::optional<AIProcessMonitorSnapshot>& claude);

    // Forgets every state: the next state seen of each application counts as the first.
    void reset() { m_lastRunning.clear(); }

    std::optional<bool> lastRunning(const QString& key) const;

private:
    std::map<QString, bool> m_lastRunning;
};

}  // namespace tarvel
