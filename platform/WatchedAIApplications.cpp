/*
 * Builds one fixed table of AI applications and derives every other answer from it. The lookups
 * hand out references or pointers into that table, while the two key orders are computed from its
 * fields and kept. Each of these results is a function-local static, made on first use and
 * constant afterwards, so callers may hold on to what they get while the program runs. A change to
 * an entry therefore reaches the request order, the presence order and the Claude Code entry with
 * no second list to edit, apart from the few keys and figures that are looked up by name.
 */
#include "platform/WatchedAIApplications.h"

#include <algorithm>

namespace tarvel {

namespace {

// Searches the table for the first entry with the given figures and dereferences the result
// unchecked, so it may be asked only for figures that some entry has. The answer is definite only
// while a single entry has them: that holds for codexServiceSlot and ollama, but
// serviceReplyElseSample, for example, stands on both Cursor and Antigravity.
const WatchedAIApplication& onlyOneWith(AIApplicationFigures figures)
{
    const auto& table = WatchedAIApplications::all();
    return *std::find_if(table.begin(), table.end(),
                         [figures](const WatchedAIApplication& e) { return e.figures == figures; });
}

}  // namespace

// Fills the table on the first call. The initializers name their fields, which C++ requires in the
// order the struct declares them; a field left out keeps the struct's default, and for the lists,
// serviceRequest and presenceRank that default (empty or 0) itself means "has none". The function
// must not call anything that reads the table while filling it, such as claudeCode() or
// runRequestOrder(), because that would re-enter the initialization of the same static.
const std::vector<WatchedAIApplication>& WatchedAIApplications::all()
{
    using F = AIApplicationFigures;
    const auto s = [](const char* text) { return QString::fromUtf8(text); };
    // Linux desktop-file ids are the names the applications install their entries under
    // ("cursor.desktop" reports as "cursor"); the Ollama server, a daemon without an entry,
    // is presented by the running-applications layer as "ollama".
    static const std::vector<WatchedAIApplication> table = {
        {
            .key = s("ChatGPT"),
            .displayName = s("Codex (Service)"),
            .macOSIdentifiers = {s("com.openai.chat"), s("com.openai.chat.desktop"), s("com.openai.codex")},
            .applicationNames = {s("ChatGPT")},
            .figures = F::codexServiceSlot,
            .serviceRequest = s("Codex"),
            .processNames = {s("codex"), s("codex (renderer)"), s("codex (service)"), s("codex-code-mode-host")},
            .versionProcessNames = {s("codex (service)")},
        },
        {
            .key = s("Claude"),
            .displayName = s("Claude"),
            .macOSIdentifiers = {s("com.anthropic.claudefordesktop")},
            .applicationNames = {s("Claude")},
            .figures = F::serviceReply,
            .serviceRequest = s("Claude"),
            .processNames = {s("claude"), s("claude.app"), s("claude helper (renderer)"),
                             s("claude helper (renderer).app")},
            .versionProcessNames = {s("claude"), s("claude.app")},
            .presenceKey = s("Claude"),
            .presenceRank = 1,
        },
        {
            .key = s("Gemini"),
            .displayName = s("Gemini"),
            .macOSIdentifiers = {s("com.google.Gemini")},
            .applicationNames = {s("Gemini")},
            .figures = F::processSample,
            .presenceKey = s("Gemini"),
            .presenceRank = 2,
        },
        {
            .key = s("Cursor"),
            .displayName = s("Cursor"),
            .macOSIdentifiers = {s("com.todesktop.230313mzl4w4u92")},
            .linuxDesktopIds = {s("cursor")},
            .applicationNames = {s("Cursor")},
            .figures = F::serviceReplyElseSample,
            .serviceRequest = s("Cursor"),
            .processNames = {s("cursor")},
            .processNamePrefixes = {s("cursor helper")},
            .versionProcessNames = {s("cursor")},
            .presenceKey = s("Cursor"),
            .presenceRank = 5,
        },
        {
            .key = s("Antigravity"),
            .displayName = s("Antigravity"),
            .macOSIdentifiers = {s("com.google.antigravity")},
            .linuxDesktopIds = {s("antigravity")},
            .applicationNames = {s("Antigravity")},
            .figures = F::serviceReplyElseSample,
            .serviceRequest = s("Antigravity"),
            .processNames = {s("antigravity")},
            .processNamePrefixes = {s("antigravity helper")},
            .versionProcessNames = {s("antigravity")},
            .presenceKey = s("Antigravity"),
            .presenceRank = 6,
        },
        {
            .key = s("Grok"),
            .displayName = s("Grok"),
            .applicationNames = {s("Grok")},
            .figures = F::serviceReplyElseBundle,
            .serviceRequest = s("Grok"),
            .processNames = {s("grok")},
            .processNamePrefixes = {s("grok helper")},
            .versionProcessNames = {s("grok")},
            .presenceKey = s("Grok"),
            .presenceRank = 4,
        },
        {
            .key = s("Grok Bot"),
            .displayName = s("Grok Bot"),
            .applicationNames = {s("Grok Bot")},
            .figures = F::serviceReplyElseBundle,
            .serviceRequest = s("Grok Bot"),
            .processNames = {s("grok bot")},
            .processNamePrefixes = {s("grok bot helper")},
            .versionProcessNames = {s("grok bot")},
            .presenceKey = s("Grok"),  // its starts and stops count for Grok's presence
        },
        {
            .key = s("Perplexity"),
            .displayName = s("Perplexity"),
            .macOSIdentifiers = {s("ai.perplexity.mac")},
            .applicationNames = {s("Perplexity")},
            .figures = F::processSample,
            .presenceKey = s("Perplexity"),
            .presenceRank = 3,
        },
        {
            .key = s("Microsoft Copilot"),
            .displayName = s("Microsoft Copilot"),
            .macOSIdentifiers = {s("com.microsoft.copilot")},
            .applicationNames = {s("Copilot")},
            .figures = F::processSample,
        },
        // Not a desktop row: its rows are the loaded models. Its figures come from its own
        // service, which counts "ollama" only when started as a runner ("ollama runner ...").
        {
            .key = s("Ollama"),
            .displayName = s("Ollama"),
            .macOSIdentifiers = {s("com.electron.ollama")},
            .linuxDesktopIds = {s("ollama")},
            .applicationNames = {s("Ollama")},
            .figures = F::ollama,
            .processNames = {s("ollama")},
            .runnerProcessNames = {s("llama-server"), s("ollama_llama_server")},
        },
    };
    return table;
}

// Compares keys exactly, case included, in a linear scan. "Claude" gives its entry, while "claude"
// and "Claude Code" give null, the latter because that entry is kept outside the table. The
// pointer refers to the static table, so the caller must not delete it.
const WatchedAIApplication* WatchedAIApplications::find(const QString& key)
{
    const auto& table = all();
    const auto entry =
        std::find_if(table.begin(), table.end(), [&key](const WatchedAIApplication& e) { return e.key == key; });
    return entry == table.end() ? nullptr : &*entry;
}

// Resolves to the ChatGPT entry, the only one whose figures are codexServiceSlot. It is found by
// its figures and not by its key, so renaming the key does not affect this lookup.
const WatchedAIApplication& WatchedAIApplications::codexService()
{
    return onlyOneWith(AIApplicationFigures::codexServiceSlot);
}

const WatchedAIApplication& WatchedAIApplications::ollama()
{
    return onlyOneWith(AIApplicationFigures::ollama);
}

// Composes an entry from the Claude one: serviceRequest and answerOf are both taken from there and
// come out as "Claude", so a changed request name carries over. Identifiers, application names and
// process names stay empty, and presenceRank stays 0.
const WatchedAIApplication& WatchedAIApplications::claudeCode()
{
    static const WatchedAIApplication entry = [] {
        // Dereferenced without a check: the table has to keep an entry whose key is exactly
        // "Claude".
        const WatchedAIApplication& claude = *find(QStringLiteral("Claude"));
        return WatchedAIApplication{
            .key = QStringLiteral("Claude Code"),
            .displayName = QStringLiteral("Claude Code"),
            .figures = AIApplicationFigures::serviceReply,
            .serviceRequest = claude.serviceRequest,
            .answerOf = claude.key,
        };
    }();
    return entry;
}

// Collects keys, not request names, from the entries that have a request, leaving out the Codex
// slot although it has one. With the present table this gives Claude, Cursor, Antigravity, Grok,
// Grok Bot; Gemini, Perplexity, Microsoft Copilot and Ollama drop out because their serviceRequest
// is empty.
const QStringList& WatchedAIApplications::runRequestOrder()
{
    static const QStringList order = [] {
        QStringList keys;
        for (const WatchedAIApplication& e : all())
            if (!e.serviceRequest.isEmpty() && e.figures != AIApplicationFigures::codexServiceSlot)
                keys << e.key;
        return keys;
    }();
    return order;
}

// Picks the entries with a rank above 0 and sorts them by it, so table order, which serves
// matching, and event order stay independent. The table yields ranks 1, 2, 5, 6, 4, 3, which
// become Claude, Gemini, Perplexity, Grok, Cursor, Antigravity. Grok Bot shares Grok's presenceKey
// but has rank 0; with a rank of its own it would put "Grok" in the list twice.
const QStringList& WatchedAIApplications::presenceOrder()
{
    static const QStringList order = [] {
        std::vector<const WatchedAIApplication*> owners;
        for (const WatchedAIApplication& e : all())
            if (e.presenceRank > 0)
                owners.push_back(&e);
        // std::sort does not keep equal elements in order, so ranks have to be distinct for the
        // result to be definite.
        std::sort(owners.begin(), owners.end(),
                  [](const auto* a, const auto* b) { return a->presenceRank < b->presenceRank; });
        QStringList keys;
        for (const WatchedAIApplication* e : owners)
            keys << e->presenceKey;
        return keys;
    }();
    return order;
}

}  // namespace tarvel
