// The core reads settings only from the defaults it is handed: with HOME and the config
// folder pointing at a user whose stored display language is English, every core component
// given other defaults still speaks the language those hold.
#include "app/core/applications/AdditionalAIApplicationMonitor.h"
#include "app/core/MonitorSettings.h"
#include "app/core/texts/TarvelLanguageStore.h"
#include "tests/support/LocalMonitorFixture.h"

#include <QFile>
#include <QTemporaryDir>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// Set before anything reads the environment, so the standard store would be this user's.
QTemporaryDir& userHome()
{
    static QTemporaryDir home;
    return home;
}
const bool userEnvironment = [] {
    qputenv("HOME", QFile::encodeName(userHome().path()));
    return qputenv("XDG_CONFIG_HOME", QFile::encodeName(userHome().filePath(QStringLiteral(".config"))));
}();

class UserSettingsIsolation : public LocalMonitorFixture {
protected:
    void SetUp() override
    {
        LocalMonitorFixture::SetUp();
        UserDefaults user(userHome().filePath(QStringLiteral(".config/Tarvel Monitor/tarvel-monitor.conf")));
        user.setValue(MonitorSettings::displayLanguageKey, QStringLiteral("en"));
        defaults->setValue(MonitorSettings::displayLanguageKey, QStringLiteral("ja"));
    }
};

TEST_F(UserSettingsIsolation, CoreLookupsIgnoreTheUsersLanguageUnlessGivenItsDefaults)
{
    const QString startTitle = QStringLiteral("監視記録を開始");
    const QString message = QStringLiteral("起動の有無のみ監視します。モデル実行の負荷はCPU・メモリの表示で確認してください。");

    auto monitor = makeMonitor();
    EXPECT_EQ(monitor->snapshot().hostName, u"このコンピューター") << "placeholder";
    monitor->start();
    ASSERT_FALSE(monitor->events().empty());
    EXPECT_EQ(monitor->events().back().title, startTitle);
    monitor->stop();

    AdditionalAIApplicationDefinition definition{QStringLiteral("x"), QStringLiteral("X"), {}, {},
                                                 AdditionalAIApplicationDefinition::MonitoringSupport::presenceOnly,
                                                 message};
    AdditionalAIApplicationMonitor watched(std::vector{definition}, applications, *defaults);
    watched.refresh();
    EXPECT_EQ(watched.applications()[0].supportMessage, message);
    EXPECT_EQ(TarvelLanguageStore(*defaults).language(), TarvelLanguage::japanese);
    EXPECT_EQ(TarvelLocalization(*defaults).localizedEventTitle(startTitle), startTitle);

    // The user's own store does hold English: given those defaults, the lookup follows them.
    const TarvelLocalization user(UserDefaults::standard());
    EXPECT_EQ(user.language(), TarvelLanguage::english);
    EXPECT_NE(user.localized(startTitle), startTitle);
    EXPECT_NE(user.localized(message), message);
}

}  // namespace
