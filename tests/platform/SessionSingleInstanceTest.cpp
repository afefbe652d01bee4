#include "platform/linux/SessionSingleInstance.h"

#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarvel
