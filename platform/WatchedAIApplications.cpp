#include "platform/WatchedAIApplications.h"

#include <algorithm>

namespace tarvel {

const std::vector<WatchedAIApplication>& WatchedAIApplications::all()
{
    using F = AIApplicationFigures;
    const auto s = [](const char* text) { return QString::fromUtf8(text); };
    // Linux desktop-file ids are the names the applications install their entries under
    // ("cursor.desktop" reports as "cursor"); the Ollama server, a daemon without an entry,
    // is presented by the running-applications layer as "ollama".
    static const std::vector<WatchedAIApplication> table = {
        {s("ChatGPT"), s("Codex (Service)"), {s("com.openai.chat"), s("com.openai.chat.desktop"), s("com.openai.codex")},
         {}, {s("ChatGPT")}, F::codexServiceSlot, s("Codex"),
         {s("codex"), s("codex (renderer)"), s("codex (service)"), s("codex-code-mode-host")}, {}, {s("codex (service)")},
         {}},
        {s("Claude"), s("Claude"), {s("com.anthropic.claudefordesktop")}, {}, {s("Claude")}, F::serviceReply, s("Claude"),
         {s("claude"), s("claude.app"), s("claude helper (renderer)"), s("claude helper (renderer).app")}, {},
         {s("claude"), s("claude.app")}, s("Claude")},
        {s("Gemini"), s("Gemini"), {s("com.google.Gemini")}, {}, {s("Gemini")}, F::processSample, {}, {}, {}, {},
         s("Gemini")},
        {s("Cursor"), s("Cursor"), {s("com.todesktop.230313mzl4w4u92")}, {s("cursor")}, {s("Cursor")},
         F::serviceReplyElseSample, s("Cursor"), {s("cursor")}, {s("cursor helper")}, {s("cursor")}, s("Cursor")},
        {s("Antigravity"), s("Antigravity"), {s("com.google.antigravity")}, {s("antigravity")}, {s("Antigravity")},
         F::serviceReplyElseSample, s("Antigravity"), {s("antigravity")}, {s("antigravity helper")}, {s("antigravity")},
         s("Antigravity")},
        {s("Grok"), s("Grok"), {}, {}, {s("Grok")}, F::serviceReplyElseBundle, s("Grok"), {s("grok")}, {s("grok helper")},
         {s("grok")}, s("Grok")},
        // Its starts and stops count for Grok's presence.
        {s("Grok Bot"), s("Grok Bot"), {}, {}, {s("Grok Bot")}, F::serviceReplyElseBundle, s("Grok Bot"), {s("grok bot")},
         {s("grok bot helper")}, {s("grok bot")}, s("Grok")},
        {s("Perplexity"), s("Perplexity"), {s("ai.perplexity.mac")}, {}, {s("Perplexity")}, F::processSample, {}, {}, {},
         {}, s("Perplexity")},
        {s("Microsoft Copilot"), s("Microsoft Copilot"), {s("com.microsoft.copilot")}, {}, {s("Copilot")},
         F::processSample, {}, {}, {}, {}, {}},
        // Not a desktop row: its rows are the loaded models.
        {s("Ollama"), s("Ollama"), {s("com.electron.ollama")}, {s("ollama")}, {s("Ollama")}, F::ollama, {}, {}, {}, {},
         {}},
    };
    return table;
}

const WatchedAIApplication* WatchedAIApplications::find(const QString& key)
{
    const auto& table = all();
    const auto entry =
        std::find_if(table.begin(), table.end(), [&key](const WatchedAIApplication& e) { return e.key == key; });
    return entry == table.end() ? nullptr : &*entry;
}

const WatchedAIApplication& WatchedAIApplications::ollama()
{
    return *find(QStringLiteral("Ollama"));
}

const QStringList& WatchedAIApplications::runRequestOrder()
{
    static const QStringList order = {QStringLiteral("Claude"), QStringLiteral("Cursor"), QStringLiteral("Antigravity"),
                                      QStringLiteral("Grok"), QStringLiteral("Grok Bot")};
    return order;
}

const QStringList& WatchedAIApplications::presenceOrder()
{
    static const QStringList order = {QStringLiteral("Claude"),     QStringLiteral("Gemini"),
                                      QStringLiteral("Perplexity"), QStringLiteral("Grok"),
                                      QStringLiteral("Cursor"),     QStringLiteral("Antigravity")};
    return order;
}

}  // namespace tarvel
