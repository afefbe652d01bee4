// The whole program against a logind stand-in: the idle lock follows the role and the setting.

#include "app/frame/TarvelMonitorApp.h"
#include "app/core/MonitorSettings.h"
#include "platform/linux/LogindIdleSleepInhibitor.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/LogindStandIn.h"
#include "tests/support/Widgets.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvel;
using namespace tarvel::test;

namespace {

TEST(SleepPreventionWithLogind, OneIdleLockWhileTheParentRunsAndNoneAsChild)
{
    SKIP_WITHOUT_STAND_IN();
    test::widgetsApplication();

    LogindStandIn logind;
    ASSERT_TRUE(logind.running());
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.conf")));
    // Written before the program is built, so the first lock has to come from the start itself; no
    // update() is called for it.
    MonitorSettings::setPreventsSystemSleep(defaults, true);
    FakeHostInfo host;
    FakeClock clock;

    TarvelMonitorAppEnvironment env;
    env.defaults = &defaults;
    env.clock = &clock;
    env.host = &host;
    env.monitor.metrics = std::make_shared<FakeSystemMetrics>();
    env.monitor.historyDirectory = folder.filePath(QStringLiteral("DailyHistory"));
    // Port 0 lets the system pick a free port, so a running program or another test cannot hold it
    // already.
    env.server.port = 0;
    env.additionalAIApplications = std::vector<AdditionalAIApplicationDefinition>{};
    env.sleepInhibitor = std::make_shared<LogindIdleSleepInhibitor>(logind.connection());
    env.showWindow = false;
    // The environment carries plain addresses of defaults, clock and host. They are declared above
    // app and so are destroyed after it; keep that order.
    TarvelMonitorApp app(std::move(env));

    const auto locksAre = [&](size_t n) { return spinUntil([&] { return logind.inhibitors().size() == n; }); };
    ASSERT_TRUE(locksAre(1)) << "the parent holds no lock";
    EXPECT_EQ(logind.inhibitors()[0].what, "idle");
    EXPECT_EQ(logind.inhibitors()[0].why, "Tarvel Monitorの親機監視を継続するため");

    MonitorSettings::setAppRole(defaults, MonitorAppRole::child);
    EXPECT_TRUE(locksAre(0)) << "the lock outlived the parent role";
    app.runtime().sleepPrevention().update();
    // A fixed wait, because the count is already 0: locksAre(0) would succeed at once and miss a
    // lock that arrives a moment later.
    spin(300ms);
    EXPECT_TRUE(logind.inhibitors().empty()) << "a child took a lock";

    MonitorSettings::setAppRole(defaults, MonitorAppRole::parent);
    EXPECT_TRUE(locksAre(1));
    MonitorSettings::setPreventsSystemSleep(defaults, false);
    app.runtime().sleepPrevention().update();
    EXPECT_TRUE(locksAre(0)) << "switching the setting off kept the lock";
}

}  // namespace
