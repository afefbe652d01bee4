#include "platform/WatchedAIApplications.h"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// The orders the program's requests and events follow; a row added or moved in the table
// must not reorder them by accident.
TEST(WatchedAIApplications, OrdersFollowFromTheTable)
{
    EXPECT_EQ(WatchedAIApplications::runRequestOrder(),
              QStringList({"Claude", "Cursor", "Antigravity", "Grok", "Grok Bot"}));
    EXPECT_EQ(WatchedAIApplications::presenceOrder(),
              QStringList({"Claude", "Gemini", "Perplexity", "Grok", "Cursor", "Antigravity"}));
    QStringList keys;
    for (const WatchedAIApplication& application : WatchedAIApplications::all())
        keys << application.key;
    EXPECT_EQ(keys, QStringList({"ChatGPT", "Claude", "Gemini", "Cursor", "Antigravity", "Grok", "Grok Bot",
                                 "Perplexity", "Microsoft Copilot", "Ollama"}));
}

TEST(WatchedAIApplications, TheRowsTheProgramNames)
{
    const struct {
        const WatchedAIApplication& row;
        const char* key;
        const char* displayName;
        const char* serviceRequest;
    } cases[] = {
        {WatchedAIApplications::codexService(), "ChatGPT", "Codex (Service)", "Codex"},
        {WatchedAIApplications::ollama(), "Ollama", "Ollama", ""},
        {WatchedAIApplications::claudeCode(), "Claude Code", "Claude Code", "Claude"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.row.key, QString::fromUtf8(c.key));
        EXPECT_EQ(c.row.displayName, QString::fromUtf8(c.displayName)) << c.key;
        EXPECT_EQ(c.row.serviceRequest, QString::fromUtf8(c.serviceRequest)) << c.key;
    }
    EXPECT_EQ(WatchedAIApplications::claudeCode().answerOf, u"Claude");
    EXPECT_EQ(WatchedAIApplications::find(QStringLiteral("Claude Code")), nullptr);
    // The Ollama daemon is presented by this id, and these are the programs of its runners.
    EXPECT_EQ(WatchedAIApplications::ollama().linuxDesktopIds.value(0), u"ollama");
    EXPECT_EQ(WatchedAIApplications::ollama().processNames, QStringList({"ollama"}));
    EXPECT_EQ(WatchedAIApplications::ollama().runnerProcessNames, QStringList({"llama-server", "ollama_llama_server"}));
}

}  // namespace
}  // namespace tarvel
