// Presence events of the AI applications the local monitor watches.
#include "app/core/LocalMonitor.h"

#include "app/core/AdditionalAIApplicationCatalog.h"
#include "app/core/TarvelLocalization.h"

#include <algorithm>

namespace tarvel {

namespace {

using Definition = LocalMonitor::AIApplicationEventDefinition;

// One name serves as key, source and display name, so renaming an entry also changes the key its
// running state is remembered under.
Definition builtIn(const QString& name, QSet<QString> bundleIdentifiers, QSet<QString> applicationNames)
{
    return {name, name, name, std::move(bundleIdentifiers), std::move(applicationNames)};
}

// By desktop id first, else by name; an application without either is compared as "".
bool isRunningIn(const Definition& definition, const std::vector<RunningApplication>& applications)
{
    const auto byIdentifier = [&](const RunningApplication& a) {
        return definition.bundleIdentifiers.contains(a.bundleIdentifier);
    };
    const auto byName = [&](const RunningApplication& a) { return definition.applicationNames.contains(a.localizedName); };
    // The second pass looks at the whole list again, so a name can match even if no identifier
    // did. An entry with an empty identifier set, such as Grok, is found by name alone.
    return std::any_of(applications.begin(), applications.end(), byIdentifier) ||
           std::any_of(applications.begin(), applications.end(), byName);
}

}  // namespace

// Built at the first call and kept for the life of the process; the bundled catalog is read just
// that once.
const std::vector<Definition>& LocalMonitor::aiApplicationEventDefinitions()
{
    static const std::vector<Definition> definitions = [] {
        // Claude must stay first: recordAIApplicationEvents() takes front() as the desktop
        // application that hides the command-line one.
        std::vector<Definition> list = {
            builtIn(QStringLiteral("Claude"), {QStringLiteral("com.anthropic.claudefordesktop")}, {QStringLiteral("Claude")}),
            builtIn(QStringLiteral("Gemini"), {QStringLiteral("com.google.Gemini")}, {QStringLiteral("Gemini")}),
            builtIn(QStringLiteral("Perplexity"), {QStringLiteral("ai.perplexity.mac")}, {QStringLiteral("Perplexity")}),
            builtIn(QStringLiteral("Grok"), {}, {QStringLiteral("Grok"), QStringLiteral("Grok Bot")}),
            builtIn(QStringLiteral("Cursor"), {QStringLiteral("com.todesktop.230313mzl4w4u92")}, {QStringLiteral("Cursor")}),
            builtIn(QStringLiteral("Antigravity"), {QStringLiteral("com.google.antigravity")},
                    {QStringLiteral("Antigravity")}),
        };
        for (const AdditionalAIApplicationDefinition& application : AdditionalAIApplicationCatalog::loadBundled()) {
            // The prefix keeps catalog ids apart from the built-in keys, as both share one map of
            // remembered states: an id "Cursor" would otherwise collide with the built-in entry.
            list.push_back({QStringLiteral("AdditionalAIApplication:") + application.id, application.displayName,
                            application.displayName,
                            QSet<QString>(application.bundleIdentifiers.begin(), application.bundleIdentifiers.end()),
                            QSet<QString>(application.applicationNames.begin(), application.applicationNames.end())});
        }
        return list;
    }();
    return definitions;
}

// Raises an event only when the running state under the key changes, or when an application is
// already running at first sight. Seen stopped, running, running, stopped, it raises a start event
// at the second reading and an end event at the fourth.
void LocalMonitor::recordAIApplicationEvent(const QString& key, const QString& source, const QString& displayName,
                                            bool isRunning, bool isAvailable)
{
    // An unknown state leaves the remembered one alone, so a gap between two running readings
    // produces neither an end nor a start.
    if (!isAvailable)
        return;
    const auto known = m_lastAIApplicationRunning.find(key);
    // Worked out before the assignment below, which inserts the key and would make every
    // application look known.
    const bool firstSeen = known == m_lastAIApplicationRunning.end();
    if (!firstSeen && known->second == isRunning)
        return;
    m_lastAIApplicationRunning[key] = isRunning;
    if (firstSeen && !isRunning)
        return;  // not running when first seen: nothing happened yet

    // A first sighting is worded as "detected", since the start itself was not observed; the other
    // two titles stand for a change between two readings.
    const QString title = firstSeen ? QStringLiteral("%@を検出")
                          : isRunning ? QStringLiteral("%@が起動しました")
                                      : QStringLiteral("%@が終了しました");
    const QString detail = isRunning ? QStringLiteral("%@の起動を検出") : QStringLiteral("%@の終了を検出");
    // The source is an application name and stays as it is.
    appendEvent(EventLevel::info, source, m_text.localizedFormat(title, {displayName}), m_text.localizedFormat(detail, {displayName}));
}

// The watched applications are checked against one list read per call, so they are all judged on
// the same state. The command-line Claude comes last because it depends on the desktop result.
void LocalMonitor::recordAIApplicationEvents(const std::optional<AIProcessMonitorSnapshot>& claude)
{
    const std::vector<Definition>& definitions = aiApplicationEventDefinitions();
    // Stays false without the desktop's list, so the command-line Claude is then judged by its own
    // reading alone.
    bool claudeDesktopRunning = false;
    // Without the desktop's list no watched application has a known state.
    if (m_env.runningApplications) {
        const std::vector<RunningApplication> applications = m_env.runningApplications->runningApplications();
        for (const Definition& definition : definitions)
            recordAIApplicationEvent(definition.key, definition.source, definition.displayName,
                                     isRunningIn(definition, applications), true);
        claudeDesktopRunning = isRunningIn(definitions.front(), applications);
    }
    // The command-line Claude counts as stopped while the desktop application runs.
    const QString claudeCode = QStringLiteral("Claude Code");
    // An empty optional means unknown and raises nothing; the leading test also keeps it from
    // being dereferenced. If the desktop application starts while the command-line Claude runs,
    // the same pass records a start for "Claude" and an end for "Claude Code".
    recordAIApplicationEvent(claudeCode, claudeCode, claudeCode,
                             claude && claude->isRunning && !claudeDesktopRunning, claude.has_value());
}

}  // namespace tarvel
