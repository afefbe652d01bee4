// The local monitor stopped while a pass or a running-models run waits for a service's answer.
#include "tests/support/LocalMonitorFixture.h"

#include <QFile>

#include <algorithm>
#include <map>

using namespace tarvel;
using namespace tarvel::test;

namespace {

class LocalMonitorStopTest : public LocalMonitorFixture {
protected:
    // Codex and Claude both answer as running, so a pass that is not held gets beyond the service
    // slots and its run has a "Claude" request to wait for.
    void SetUp() override
    {
        LocalMonitorFixture::SetUp();
        AIProcessMonitorSnapshot running;
        running.isRunning = true;
        running.isAvailable = true;
        aiClient = std::make_shared<FakeAIProcessClient>();
        aiClient->replies[QStringLiteral("Codex")] = running;
        aiClient->replies[QStringLiteral("Claude")] = running;
        applications->applications = {{QStringLiteral("com.openai.chat"), QStringLiteral("ChatGPT"), 0, {}}};
    }

    // Every file of the history folder with its text.
    std::map<QString, QString> historyTexts() const
    {
        std::map<QString, QString> texts;
        for (const QString& name : historyFiles()) {
            QFile file(historyFolder() + u'/' + name);
            // A marker text instead of an empty one keeps an unreadable file from comparing equal
            // to an empty file.
            texts[name] = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("unreadable");
        }
        return texts;
    }
};

TEST_F(LocalMonitorStopTest, AnAnswerArrivingAfterStopMovesNothingAndTheNextStartRuns)
{
    // Three waits, from early in a pass to the run that follows it. Holding one answer by name
    // stops the monitor at exactly that point.
    const struct {
        const char* name;
        QString held;
    } cases[] = {
        {"a pass waiting for the Codex slot", QStringLiteral("Codex")},
        {"a pass waiting for the CPU status", FakeAIProcessClient::cpuStatusName},
        {"a running-models run waiting for Claude", QStringLiteral("Claude")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        aiClient->held = {c.held};
        auto monitor = makeMonitor();
        monitor->start();
        const auto waiting = [&] {
            return c.held == FakeAIProcessClient::cpuStatusName ? aiClient->cpuStatusAsked > 0
                                                                : aiClient->asked.contains(c.held);
        };
        ASSERT_TRUE(spinUntil(waiting));
        monitor->stop();

        // Connected, with the state below recorded, only after stop() has returned, so what stop()
        // itself saves or signals does not count.
        int published = 0;
        for (const auto signal : {&LocalMonitor::snapshotChanged, &LocalMonitor::runningModelsChanged,
                                  &LocalMonitor::eventsChanged, &LocalMonitor::periodHealthChanged})
            QObject::connect(monitor.get(), signal, [&] { ++published; });
        const QStringList asked = aiClient->asked;
        const int statusAsked = aiClient->cpuStatusAsked;
        const std::map<QString, QString> files = historyTexts();
        const size_t events = monitor->events().size();

        aiClient->release();
        // Makes sure that the held request was really answered; without this wait the checks below
        // could pass before the answer arrived.
        ASSERT_TRUE(spinUntil([&] { return aiClient->answeredHeld == 1; }));
        EXPECT_EQ(published, 0) << "no snapshot, rows or events";
        EXPECT_EQ(monitor->events().size(), events);
        EXPECT_EQ(aiClient->asked, asked) << "no further service request";
        EXPECT_EQ(aiClient->cpuStatusAsked, statusAsked);
        EXPECT_EQ(historyTexts(), files) << "no history written";

        monitor->start();
        // The stopped pass must not leave the monitor believing that a pass is under way, or this
        // start would drop its first pass and the counter would stay unchanged.
        EXPECT_EQ(aiClient->cpuStatusAsked, statusAsked + 1) << "the next start's first pass runs to its end";
        const std::vector<QString> titles = newTitles(*monitor, events);
        EXPECT_NE(std::find(titles.begin(), titles.end(), text(u"監視記録を開始")), titles.end());
        monitor->stop();

        // The client is shared by the cases while the monitor is new in each, so its counters and
        // names are cleared by hand.
        aiClient->answeredHeld = 0;
        aiClient->asked.clear();
        aiClient->cpuStatusAsked = 0;
        clock.advance(60);
    }
}

}  // namespace
