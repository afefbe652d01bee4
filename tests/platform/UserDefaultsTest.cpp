/*
 * Checks when the settings store writes its file and what it does with a file it cannot use. Edits
 * show in memory at once and are held as a batch, which reaches the disk by the timer, when the
 * application quits, when the store is destroyed or through flush(). The write tests read the file
 * through a second store, which knows only what is on disk. The file test puts a good or a bad
 * file in place before the store opens it, then looks at what was loaded, logged and moved aside.
 */
#include "platform/UserDefaults.h"
#include "tests/support/FileFaults.h"
#include "tests/support/ManualTimers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>

namespace tarvel {
namespace {

const QString addressKey = QStringLiteral("some-app.parent-address");

TEST(UserDefaultsWrites, EditsAreSeenAtOnceAndReachTheDiskTogetherOneSecondAfterTheFirst)
{
    test::application();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("defaults.conf"));
    test::ManualTimers timers;
    // The store takes its timers from this factory, so its one second passes only through
    // advance() and the test needs no real waiting.
    UserDefaults defaults(file, nullptr, timers.factory());
    int changes = 0;
    // The comparison adds 1 for the address key and 0 for any other.
    QObject::connect(&defaults, &UserDefaults::changed, [&](const QString& key) { changes += key == addressKey; });
    // A new store is opened for each look, so the answer comes from the file and not from what the
    // store under test holds in memory.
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
        // Keystrokes fall at 0, 300, 600 and 900 ms, so the fourth is the last one before the
        // write at 1000 ms, and the file then holds "http".
        if (typed.size() == 4)
            atTheFirstWrite = typed;
        timers.advance(std::chrono::milliseconds(300));
        // The time after this keystroke's advance: 900 ms after the third, when nothing may be
        // written yet, and 1200 ms after the fourth, when the first batch must be on disk.
        const int elapsed = int(typed.size()) * 300;
        if (elapsed < 1000) {
            EXPECT_FALSE(QFile::exists(file)) << "written after " << elapsed << " ms";
        } else if (elapsed < 1300) {
            EXPECT_EQ(written(), atTheFirstWrite) << "nothing written one second after the first keystroke";
        }
    }
    // The changed signal comes with every edit and does not wait for the batch: 20 characters, 20
    // signals.
    EXPECT_EQ(changes, typed.size());
    // The keystrokes since: their own batch, written a second after the first of them.
    timers.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(written(), text);
    EXPECT_FALSE(defaults.hasUnwrittenChanges());

    // The batch starts at its first change: 999 ms on, nothing; at 1000 ms, both changes.
    defaults.setValue(QStringLiteral("scratch"), 1);
    timers.advance(std::chrono::milliseconds(500));
    // Neither this removal nor the edit after it restarts the second: 500 + 499 ms is still one
    // millisecond short, counted from the first change.
    defaults.remove(QStringLiteral("scratch"));
    defaults.setValue(addressKey, QStringLiteral("10.0.0.3"));
    timers.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(written(), text);
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(written(), QStringLiteral("10.0.0.3"));
    // Set and removed within one batch, the key leaves no trace in the file.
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
    // Posted as a timer so that it runs inside exec(); a quit() before the loop has started would
    // have no effect.
    QTimer::singleShot(0, &application, &QCoreApplication::quit);
    application.exec();
    // The store is still alive here, so its destructor cannot be what wrote the file.
    EXPECT_EQ(UserDefaults(file).string(addressKey), QStringLiteral("http://10.0.0.2:8080"));
}

TEST(UserDefaultsWrites, AStoreGoingAwayWritesWhatItHolds)
{
    test::application();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("defaults.conf"));
    {
        // This store has ordinary timers, but the scope ends well before a second is over, which
        // leaves the writing to the destructor.
        UserDefaults defaults(file);
        defaults.setValue(QStringLiteral("some-app.language"), QStringLiteral("en"));
        defaults.setValue(addressKey, QStringLiteral("http://10.0.0.2:8080"));
        defaults.remove(addressKey);
    }
    const UserDefaults reader(file);
    EXPECT_EQ(reader.string(QStringLiteral("some-app.language")), QStringLiteral("en"));
    EXPECT_FALSE(reader.contains(addressKey));
}

// A valid settings file of exactly `bytes` bytes holding addressKey.
QByteArray settingsFileOf(qint64 bytes)
{
    // The text up to "padding=" is 63 bytes long, and `bytes` must be larger than that.
    QByteArray text = "[General]\nsome-app.parent-address=http://10.0.0.2:8080\npadding=";
    // One byte is kept back for the final newline: for 65536 bytes that makes 63 + 65472 + 1.
    text += QByteArray(bytes - text.size() - 1, 'a');
    text += '\n';
    return text;
}

// Each case makes something at the store's path, opens the store on it and checks the outcome. A
// usable file is loaded without a word; anything else is moved aside whole with one warning, and
// the store starts empty.
TEST(UserDefaultsFile, AFileTooLargeOrUnreadableIsSetAsideAndTheDefaultsHold)
{
    test::application();
    QByteArray junk(4096, '\0');
    // The fixed seed gives the same junk in every run, so a failure can be repeated.
    QRandomGenerator random(35);
    for (char& c : junk)
        c = char(random.bounded(256));
    const struct {
        const char* name;
        std::function<void(const QString& path)> make;
        bool setAside;
    } cases[] = {
        {"as large as a settings file may be", [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // 65536 bytes is the largest size still accepted; the next case goes one byte beyond
             // it.
             file.write(settingsFileOf(65536));
         }, false},
        {"one byte larger", [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(settingsFileOf(65537));
         }, true},
        {"50 MB of no settings at all, sparse: only its size may be looked at", [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // Growing an empty file this way writes no data, so the case costs next to no time.
             ASSERT_TRUE(file.resize(50'000'000));
         }, true},
        {"a folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }, true},
        // Opened for reading, a pipe without a writer would hold the start-up for ever.
        {"a named pipe", [](const QString& path) { ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         true},
        {"NULs, which are valid UTF-8", [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray(4096, '\0'));
         }, true},
        {"binary junk", [&junk](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(junk);
         }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("defaults.conf"));
        c.make(path);
        // Type and size are read now, because opening the store may move the entry away from this
        // path.
        const QFileInfo before(path);
        const bool wasFolder = before.isDir();
        const qint64 size = before.size();
        // Optional, so that the store can be created while the warnings are being collected and
        // still live on after that.
        std::optional<UserDefaults> defaults;
        QStringList logged;
        {
            test::LoggedWarnings warnings("com.vesk.Tarvel-Monitor.App");
            defaults.emplace(path);
            logged = warnings.lines();
        }
        if (!c.setAside) {
            EXPECT_EQ(defaults->string(addressKey), QStringLiteral("http://10.0.0.2:8080"));
            EXPECT_TRUE(defaults->setAsidePath().isEmpty());
            EXPECT_TRUE(logged.isEmpty()) << logged.join(u'\n').toStdString();
            continue;
        }
        EXPECT_FALSE(defaults->contains(addressKey));
        // Exactly one warning, and it names the new place, so the user can find the old file.
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged[0].contains(defaults->setAsidePath())) << logged[0].toStdString();
        // Kept whole beside the store under a name that says when.
        const QFileInfo aside(defaults->setAsidePath());
        EXPECT_EQ(aside.dir(), QDir(folder.path()));
        EXPECT_TRUE(aside.fileName().startsWith(QStringLiteral("defaults.conf.set-aside-") +
                                                QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd"))))
            << aside.fileName().toStdString();
        // Type and size unchanged show that the entry was moved as it was, whether file, folder or
        // pipe.
        EXPECT_EQ(aside.isDir(), wasFolder);
        EXPECT_EQ(aside.size(), size);

        // What is saved from now on is only what the program sets.
        defaults->setValue(QStringLiteral("some-app.language"), QStringLiteral("en"));
        // Writes at once, without waiting for the batch's second.
        defaults->flush();
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // Comparing the whole file shows that nothing of the rejected content found its way back
        // in.
        EXPECT_EQ(written.readAll(), QByteArray("[General]\nsome-app.language=en\n"));
    }
}

}  // namespace
}  // namespace tarvel
