#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvel {
namespace {

const QString addressKey = QStringLiteral("tarvel-monitor.parent-base-url");

TEST(UserDefaultsWrites, EditsAreSeenAtOnceAndReachTheDiskTogetherLater)
{
    test::application();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("defaults.conf"));
    UserDefaults defaults(file);
    int changes = 0;
    QObject::connect(&defaults, &UserDefaults::changed, [&](const QString& key) { changes += key == addressKey; });

    // A field storing its text on every keystroke.
    QString typed;
    for (const char c : QByteArray("http://10.0.0.2:8080")) {
        typed += QLatin1Char(c);
        defaults.setValue(addressKey, typed);
        QCoreApplication::processEvents();
        EXPECT_EQ(defaults.string(addressKey), typed);
    }
    defaults.setValue(QStringLiteral("scratch"), 1);
    defaults.remove(QStringLiteral("scratch"));
    EXPECT_EQ(changes, typed.size());
    EXPECT_FALSE(defaults.contains(QStringLiteral("scratch")));
    EXPECT_FALSE(QFile::exists(file)) << "nothing is written per keystroke";

    ASSERT_TRUE(test::spinUntil([&] { return !defaults.hasUnwrittenChanges(); },
                                std::chrono::milliseconds(UserDefaults::writeDelayMilliseconds * 5)));
    const UserDefaults reader(file);
    EXPECT_EQ(reader.string(addressKey), typed);
    EXPECT_FALSE(reader.contains(QStringLiteral("scratch")));
}

TEST(UserDefaultsWrites, AStoreGoingAwayWritesWhatItHolds)
{
    test::application();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("defaults.conf"));
    {
        UserDefaults defaults(file);
        defaults.setValue(QStringLiteral("tarvel-monitor.display-language"), QStringLiteral("en"));
        defaults.setValue(addressKey, QStringLiteral("http://10.0.0.2:8080"));
        defaults.remove(addressKey);
    }
    const UserDefaults reader(file);
    EXPECT_EQ(reader.string(QStringLiteral("tarvel-monitor.display-language")), QStringLiteral("en"));
    EXPECT_FALSE(reader.contains(addressKey));
}

}  // namespace
}  // namespace tarvel
