/*
 * Turns successive samples of what is running into presence changes. A list built once joins the
 * built-in applications and the catalog's into sets of ids and names; each sample is matched
 * against it, and the outcome is compared with the state remembered under the application's key.
 * Claude Code comes last and from its own snapshot, because its state also depends on whether the
 * desktop application was found running in the same pass.
 */
#include "app/core/applications/AIApplicationPresenceTracker.h"

#include "app/core/applications/AIApplicationMatching.h"
#include "app/core/applications/AdditionalAIApplicationCatalog.h"
#include "platform/WatchedAIApplications.h"

namespace tarvel {

namespace {

bool isRunningIn(const AIApplicationEventDefinition& definition, const std::vector<RunningApplication>& running)
{
    return isWatchedApplicationRunning(running, definition.bundleIdentifiers, definition.applicationNames);
}

}  // namespace

const std::vector<AIApplicationEventDefinition>& AIApplicationPresenceTracker::definitions()
{
    static const std::vector<AIApplicationEventDefinition> definitions = [] {
        std::vector<AIApplicationEventDefinition> list;
        // Each presence entry takes the ids and names of every application counted for it.
        for (const QString& key : WatchedAIApplications::presenceOrder()) {
            AIApplicationEventDefinition definition{key, key, key, {}, {}};
            for (const WatchedAIApplication& application : WatchedAIApplications::all()) {
                // Applications sharing a presence key merge into one definition, which counts as
                // running while at least one of them runs. Closing one of two therefore gives no
                // stop.
                if (application.presenceKey != key)
                    continue;
                for (const QString& id : application.desktopIds())
                    definition.bundleIdentifiers.insert(id);
                for (const QString& name : application.applicationNames)
                    definition.applicationNames.insert(name);
            }
            list.push_back(std::move(definition));
        }
        for (const AdditionalAIApplicationDefinition& application : AdditionalAIApplicationCatalog::loadBundled()) {
            // Without the prefix, a catalog id equal to a built-in key would share that
            // application's remembered state.
            list.push_back({QStringLiteral("AdditionalAIApplication:") + application.id, application.displayName,
                            application.displayName,
                            QSet<QString>(application.bundleIdentifiers.begin(), application.bundleIdentifiers.end()),
                            QSet<QString>(application.applicationNames.begin(), application.applicationNames.end())});
        }
        return list;
    }();
    return definitions;
}

std::optional<AIApplicationPresenceChange> AIApplicationPresenceTracker::record(const QString& key,
                                                                                const QString& source,
                                                                                const QString& displayName,
                                                                                bool isRunning, bool isAvailable)
{
    // Leaving before the map is touched means a gap between two running samples gives neither a
    // stop nor a second start.
    if (!isAvailable)
        return std::nullopt;
    const auto known = m_lastRunning.find(key);
    const bool firstSeen = known == m_lastRunning.end();
    if (!firstSeen && known->second == isRunning)
        return std::nullopt;
    // Stored even when no change is reported: after a first sample of false, the next true is then
    // a start. A first sample of true is reported as found instead.
    m_lastRunning[key] = isRunning;
    if (firstSeen && !isRunning)
        return std::nullopt;  // not running when first seen: nothing happened yet
    using Kind = AIApplicationPresenceChange::Kind;
    return AIApplicationPresenceChange{firstSeen ? Kind::found : isRunning ? Kind::started : Kind::stopped, source,
                                       displayName};
}

std::vector<AIApplicationPresenceChange> AIApplicationPresenceTracker::recordAll(
    const std::optional<std::vector<RunningApplication>>& running, const std::optional<AIProcessMonitorSnapshot>& claude)
{
    std::vector<AIApplicationPresenceChange> changes;
    const auto add = [&changes](std::optional<AIApplicationPresenceChange> change) {
        if (change)
            changes.push_back(std::move(*change));
    };
    const WatchedAIApplication& claudeCode = WatchedAIApplications::claudeCode();
    const QString& claudeDesktop = WatchedAIApplications::find(claudeCode.answerOf)->presenceKey;
    // Stays false when the list of running applications is unknown; the snapshot alone then
    // decides.
    bool claudeDesktopRunning = false;
    if (running) {
        for (const AIApplicationEventDefinition& definition : definitions()) {
            const bool isRunning = isRunningIn(definition, *running);
            add(record(definition.key, definition.source, definition.displayName, isRunning, true));
            if (definition.key == claudeDesktop)
                claudeDesktopRunning = isRunning;
        }
    }
    // Opening the desktop application while the command-line one runs gives a stop here, and
    // closing it gives a start again. Without a snapshot the state passed is false, but it is
    // marked unavailable and so ignored.
    add(record(claudeCode.key, claudeCode.key, claudeCode.displayName,
               claude && claude->isRunning && !claudeDesktopRunning, claude.has_value()));
    return changes;
}

std::optional<bool> AIApplicationPresenceTracker::lastRunning(const QString& key) const
{
    const auto it = m_lastRunning.find(key);
    // Empty means no state has been recorded since construction or the last reset, as distinct
    // from a recorded false.
    if (it == m_lastRunning.end())
        return std::nullopt;
    return it->second;
}

}  // namespace tarvel
