#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace tarvel {

// Where the figures of a watched application's row come from.
enum class AIApplicationFigures {
    codexServiceSlot,           // the snapshot's "Codex (Service)" slot
    serviceReply,               // the AI-process service's answer only; none without one
    serviceReplyElseSample,     // the answer (idle reads 0); without one, a per-process sample
    serviceReplyElseBundle,     // the answer (idle reads absent); without one, the bundle version
    processSample,              // a per-process sample of the application's main process
    ollama,                     // the Ollama service and the local Ollama server
};

// One AI application the program watches. Everything known about it stands here: how the
// desktop shows it (macOS bundle identifiers and Linux desktop-file ids side by side, and
// its names), what the AI-process service counts as its processes, where its figures come
// from and which presence event it raises. It sits beside the sampling protocol because both
// the program and the services read it.
struct WatchedAIApplication {
    QString key{};          // the row's runtime and the key of its process samples
    QString displayName{};  // the row's name
    QStringList macOSIdentifiers{};
    QStringList linuxDesktopIds{};
    QStringList applicationNames{};  // exact, case-sensitive
    AIApplicationFigures figures = AIApplicationFigures::processSample;

    // The AI-process service's request name for it; empty when the service does not know it.
    QString serviceRequest{};
    // What the service counts as its processes (lower case): exact names, name prefixes, and
    // the names whose bundle gives the version.
    QStringList processNames{};
    QStringList processNamePrefixes{};
    QStringList versionProcessNames{};

    // The programs that only ever run its work (Ollama's model runners); its own programs
    // stand in processNames.
    QStringList runnerProcessNames{};

    // The presence entry its starts and stops count for; empty when it raises none of its own.
    QString presenceKey{};
    // Where the presence entry it owns (presenceKey == key) stands among the others when their
    // events are raised, 1 first; 0 when it owns none.
    int presenceRank = 0;

    // The entry whose service answer gives its figures, when it is not its own (Claude Code
    // shows the Claude desktop entry's answer).
    QString answerOf{};

    // Desktop ids of both systems: a running application is matched against either.
    QStringList desktopIds() const { return macOSIdentifiers + linuxDesktopIds; }
};

struct WatchedAIApplications {
    // Every watched application, in the order a running application is matched against them:
    // the first entry it matches gives its row.
    static const std::vector<WatchedAIApplication>& all();
    // The entry of a key; null when none has it.
    static const WatchedAIApplication* find(const QString& key);

    // The rows the program handles by name, each the one entry of its kind of figures.
    // ChatGPT and Codex: the snapshot's "Codex (Service)" slot.
    static const WatchedAIApplication& codexService();
    // The Ollama server. Installed on Linux as a daemon without a desktop entry, it is
    // presented as a running application by its first Linux id and its display name.
    static const WatchedAIApplication& ollama();
    // Claude's command-line tool: the answer of the entry answerOf names while that desktop
    // application does not run. Not among all(): it has no desktop identity to match.
    static const WatchedAIApplication& claudeCode();

    // The keys a running-models run asks the AI-process service for, one after another: the
    // entries with a request of their own, in table order (the Codex slot asks apart).
    static const QStringList& runRequestOrder();
    // The presence entries, in the order their events are raised.
    static const QStringList& presenceOrder();
};

}  // namespace tarvel
