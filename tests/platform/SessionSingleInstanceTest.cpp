#include "platform/linux/SessionSingleInstance.h"

#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tarvel {
namespace {

using Claim = SessionSingleInstance::Claim;

// Each launch is a connection of its own to the session bus, as two processes would have;
// the name is the test's own, so tests running beside it on the same bus do not meet.
class SessionSingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::application();
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        name = QStringLiteral("com.vesk.Tarvel-Monitor.Test%1").arg(QCoreApplication::applicationPid());
    }

    QDBusConnection launch(const QString& connectionName)
    {
        opened << connectionName;
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    }

    void TearDown() override
    {
        for (const QString& connection : opened)
            QDBusConnection::disconnectFromBus(connection);
    }

    QString name;
    QStringList opened;
    QTemporaryDir runtime;
};

TEST_F(SessionSingleInstanceTest, ASecondLaunchHandsOverToTheFirstWhichIsAskedToComeForward)
{
    auto first = std::make_unique<SessionSingleInstance>(launch(QStringLiteral("first")), runtime.path(), name);
    int asked = 0;
    QObject::connect(first.get(), &SessionSingleInstance::activationRequested, [&] { ++asked; });
    ASSERT_EQ(first->claim(), Claim::first);
    EXPECT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value());

    SessionSingleInstance second(launch(QStringLiteral("second")), runtime.path(), name);
    EXPECT_EQ(second.claim(), Claim::handedOver);
    EXPECT_TRUE(test::spinUntil([&] { return asked == 1; }));

    // Once the first has ended, the next launch is the first again.
    first.reset();
    ASSERT_TRUE(test::spinUntil([&] { return !QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value(); }));
    SessionSingleInstance third(launch(QStringLiteral("third")), runtime.path(), name);
    EXPECT_EQ(third.claim(), Claim::first);
}

TEST_F(SessionSingleInstanceTest, WithoutABusALockInTheRuntimeFolderKeepsOneInstance)
{
    const QDBusConnection none(QStringLiteral("not connected"));
    auto first = std::make_unique<SessionSingleInstance>(none, runtime.path(), name);
    ASSERT_EQ(first->claim(), Claim::first);
    EXPECT_TRUE(QFileInfo::exists(runtime.filePath(QString::fromLatin1(SessionSingleInstance::lockFileName))));
    SessionSingleInstance second(none, runtime.path(), name);
    EXPECT_EQ(second.claim(), Claim::alreadyRunning);
    first.reset();
    SessionSingleInstance third(none, runtime.path(), name);
    EXPECT_EQ(third.claim(), Claim::first);
}

// What a lock file may hold after a crash, a disk full or a hand that meddled: none of it is
// a live holder, so the launch takes the lock over.
TEST_F(SessionSingleInstanceTest, ALockHeldByNoLiveProcessIsTakenOverWhateverItHolds)
{
    const QDBusConnection none(QStringLiteral("not connected"));
    struct Case {
        const char* name;
        std::function<void(const QString& lockPath, const QString& elsewhere)> leave;
    };
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const std::vector<Case> cases{
        {"an empty file", [&](const QString& lock, const QString&) { write(lock, ""); }},
        {"garbled bytes", [&](const QString& lock, const QString&) { write(lock, QByteArray("\x01\xff\nzz\0\n", 7)); }},
        {"the id of a process that ended",
         [&](const QString& lock, const QString&) { write(lock, "4194303\nTarvel Monitor\nanother-host\n"); }},
        {"a dangling link",
         [&](const QString& lock, const QString& elsewhere) { ASSERT_TRUE(QFile::link(elsewhere, lock)); }},
        {"a link to a file of the user's",
         [&](const QString& lock, const QString& elsewhere) {
             write(elsewhere, "keep me\n");
             ASSERT_TRUE(QFile::link(elsewhere, lock));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString lock = folder.filePath(QString::fromLatin1(SessionSingleInstance::lockFileName));
        const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
        ASSERT_NO_FATAL_FAILURE(c.leave(lock, elsewhere));

        auto first = std::make_unique<SessionSingleInstance>(none, folder.path(), name);
        EXPECT_EQ(first->claim(), Claim::first);
        EXPECT_FALSE(QFileInfo(lock).isSymLink()) << "the link is gone, not followed";
        if (QFileInfo::exists(elsewhere)) {
            QFile kept(elsewhere);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), QByteArray("keep me\n"));
        }
        // The lock taken over holds against the next launch, and goes with its holder.
        SessionSingleInstance second(none, folder.path(), name);
        EXPECT_EQ(second.claim(), Claim::alreadyRunning);
        first.reset();
        SessionSingleInstance third(none, folder.path(), name);
        EXPECT_EQ(third.claim(), Claim::first);
    }
}

// Another process holding the lock (a copy of the program) keeps this launch out until it ends,
// however it ends.
TEST_F(SessionSingleInstanceTest, ALockHeldByAnotherLiveProcessKeepsTheLaunchOut)
{
    if (QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty())
        GTEST_SKIP() << "flock(1) is not installed";
    const QDBusConnection none(QStringLiteral("not connected"));
    const QString lock = runtime.filePath(QString::fromLatin1(SessionSingleInstance::lockFileName));
    QProcess holder;
    // -o: only flock itself holds the lock, so killing it frees the lock.
    holder.start(QStringLiteral("flock"), {QStringLiteral("-o"), lock, QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo held; exec cat")});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(test::spinUntil([&] { return holder.canReadLine(); }));
    SessionSingleInstance second(none, runtime.path(), name);
    EXPECT_EQ(second.claim(), Claim::alreadyRunning);

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished());
    SessionSingleInstance third(none, runtime.path(), name);
    EXPECT_EQ(third.claim(), Claim::first);
}

}  // namespace
}  // namespace tarvel
