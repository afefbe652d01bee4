#pragma once

// A local monitor over fake system readings, with its history in a temporary folder and
// its slot keys in a fixed time zone.

#include "app/core/LocalMonitor.h"
#include "app/core/texts/TarvelLocalization.h"
#include "tests/support/FakeAIServiceClients.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/ManualTimers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace tarvel::test {

class FakeRunningApplications final : public RunningApplications {
public:
    std::vector<RunningApplication> applications;
    int walks = 0;  // how often the process table would have been walked
    std::vector<RunningApplication> runningApplications() override
    {
        ++walks;
        return applications;
    }
};

class LocalMonitorFixture : public ::testing::Test {
protected:
    static inline const QTimeZone zone{"Asia/Tokyo"};

    void SetUp() override
    {
        application();
        ASSERT_TRUE(folder.isValid());
        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.conf")));
    }

    QString historyFolder() const { return folder.filePath(QStringLiteral("DailyHistory")); }
    DailyMonitorStore store() const { return DailyMonitorStore(historyFolder(), zone); }
    QStringList historyFiles() const { return QDir(historyFolder()).entryList(QDir::Files, QDir::Name); }

    std::unique_ptr<LocalMonitor> makeMonitor()
    {
        LocalMonitorEnvironment env;
        env.metrics = metrics;
        env.memoryPressureSources = pressure.factory();
        env.clock = &clock;
        env.host = &host;
        env.defaults = defaults.get();
        env.historyDirectory = historyFolder();
        env.historyTimeZone = zone;
        env.runningApplications = sharedApplications ? sharedApplications : applications;
        env.aiProcessClient = aiServiceClient ? aiServiceClient : std::shared_ptr<AIProcessMonitorClient>(aiClient);
        env.ollamaClient = ollamaClient;
        if (ollamaBaseURL.isValid())
            env.ollamaBaseURL = ollamaBaseURL;
        env.refreshTimers = ticks.factory();
        return std::make_unique<LocalMonitor>(std::move(env));
    }

    // One refresh pass, seconds after the last one, with its history written.
    void pass(LocalMonitor& monitor, double seconds = 2)
    {
        clock.advance(seconds);
        run(monitor.refresh());
        monitor.finishHistoryWrites();
    }

    // Titles of the events added since `before` events were published, newest first.
    static std::vector<QString> newTitles(const LocalMonitor& monitor, size_t before)
    {
        std::vector<QString> titles;
        const auto& events = monitor.events();
        for (size_t i = 0; i + before < events.size(); ++i)
            titles.push_back(events[i].title);
        return titles;
    }

    QString text(const char16_t* key) const { return TarvelLocalization(*defaults).localized(QString::fromUtf16(key)); }
    QString format(const char16_t* key, const QString& argument) const
    {
        return TarvelLocalization(*defaults).localizedFormat(QString::fromUtf16(key), {argument});
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<FakeSystemMetrics> metrics = std::make_shared<FakeSystemMetrics>();
    std::shared_ptr<FakeRunningApplications> applications = std::make_shared<FakeRunningApplications>();
    // When set, what the monitor reads the running applications through, in front of `applications`.
    std::shared_ptr<RunningApplications> sharedApplications;
    FakeMemoryPressureSources pressure;
    // None by default: the monitor then runs without sampling services.
    std::shared_ptr<FakeAIProcessClient> aiClient;
    std::shared_ptr<FakeOllamaClient> ollamaClient;
    // When set, asked in place of aiClient: a real client, over a connection the test scripts.
    std::shared_ptr<AIProcessMonitorClient> aiServiceClient;
    QUrl ollamaBaseURL;
    FakeHostInfo host;
    FakeClock clock{QDateTime(QDate(2026, 5, 1), QTime(9, 0), zone).toUTC()};
    // The 2-second tick moves only when a test moves it: passes run when the test says.
    ManualTimers ticks;
};

}  // namespace tarvel::test
