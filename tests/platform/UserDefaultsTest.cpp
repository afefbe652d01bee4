#include "platform/UserDefaults.h"
#include "tests/support/ManualTimers.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace tarvel {
namespace {

const QString addressKey = QStringLiteral("some-app.parent-address");

TEST(UserDefaultsWrites, EditsAreSeenAtOnceAndReachTheDiskTogetherOneSecondAfterTheFirst)
{
    test::application();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("defaults.conf"));
    test::ManualTimers timers;
    UserDefaults defaults(file, nullptr, timers.factory());
    int changes = 0;
    QObject::connect(&defaults, &UserDefaults::changed, [&](const QString& key) { changes += key == addressKey; });
    const auto written = [&] { return UserDefaults(file).string(addressKey); };

    // A field storing its text on every keystroke, one every 300 ms: the batch that the
    // first keystroke opens is written one second later, typing or not.
    const QString text = QStringLiteral("http://10.0.0.2:8080");
    QString typed;
    QString atTheFirstWrite;
    for (const QChar c : text) {
        typed += c;
        defaults.setValue(addressKey, typed);
        EXPECT_EQ(defaults.string(addressKey), typed);
        if (typed.size() == 4)
            atTheFirstWrite = typed;
        timers.advance(std::chrono::milliseconds(300));
        const int elapsed = int(typed.size()) * 300;
        if (elapsed < 1000) {
            EXPECT_FALSE(QFile::exists(file)) << "written after " << elapsed << " ms";
        } else if (elapsed < 1300) {
            EXPECT_EQ(written(), atTheFirstWrite) << "nothing written one second after the first keystroke";
        }
    }
    EXPECT_EQ(changes, typed.size());
    // The keystrokes since: their own batch, written a second after the first of them.
    timers.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(written(), text);
    EXPECT_FALSE(defaults.hasUnwrittenChanges());

    // The batch starts at its first change: 999 ms on, nothing; at 1000 ms, both changes.
    defaults.setValue(QStringLiteral("scratch"), 1);
    timers.advance(std::chrono::milliseconds(500));
    defaults.remove(QStringLiteral("scratch"));
    defaults.setValue(addressKey, QStringLiteral("10.0.0.3"));
    timers.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(written(), text);
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(written(), QStringLiteral("10.0.0.3"));
    EXPECT_FALSE(UserDefaults(file).contains(QStringLiteral("scratch")));
}

TEST(UserDefaultsWrites, QuittingTheApplicationWritesWhatIsHeld)
{
    QCoreApplication& application = test::application();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("defaults.conf"));
    test::ManualTimers timers;  // never moved: only the quit can write
    UserDefaults defaults(file, nullptr, timers.factory());
    defaults.setValue(addressKey, QStringLiteral("http://10.0.0.2:8080"));
    QTimer::singleShot(0, &application, &QCoreApplication::quit);
    application.exec();
    EXPECT_EQ(UserDefaults(file).string(addressKey), QStringLiteral("http://10.0.0.2:8080"));
}

TEST(UserDefaultsWrites, AStoreGoingAwayWritesWhatItHolds)
{
    test::application();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("defaults.conf"));
    {
        UserDefaults defaults(file);
        defaults.setValue(QStringLiteral("some-app.language"), QStringLiteral("en"));
        defaults.setValue(addressKey, QStringLiteral("http://10.0.0.2:8080"));
        defaults.remove(addressKey);
    }
    const UserDefaults reader(file);
    EXPECT_EQ(reader.string(QStringLiteral("some-app.language")), QStringLiteral("en"));
    EXPECT_FALSE(reader.contains(addressKey));
}

}  // namespace
}  // namespace tarvel
