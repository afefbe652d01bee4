#include "platform/linux/PrivateSessionBus.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include <signal.h>
#include <unistd.h>

namespace tarvel {
namespace {

const char* const ownerVariable = "TARVEL_PRIVATE_BUS_OWNER";

// Whether the process has ended: gone, or a zombie nobody has reaped yet.
bool ended(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

// Run by the test below as a process of its own: starts a private bus, says its daemon's id
// and waits to be killed.
TEST(PrivateSessionBusOwner, StartsABusAndWaits)
{
    if (qEnvironmentVariableIsEmpty(ownerVariable))
        GTEST_SKIP() << "run by PrivateSessionBus.EndsWithItsOwnerEvenWhenTheOwnerIsKilled";
    test::application();
    const auto bus = PrivateSessionBus::start({});
    ASSERT_TRUE(bus);
    std::printf("daemon %lld\n", static_cast<long long>(bus->processId()));
    std::fflush(stdout);
    for (;;)
        ::pause();
}

TEST(PrivateSessionBus, EndsWithItsOwnerEvenWhenTheOwnerIsKilled)
{
    test::application();
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QProcess owner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ownerVariable), QStringLiteral("1"));
    // A killed owner leaves its bus folder behind: it goes with this folder, not into the
    // machine's temporary folder.
    QTemporaryDir ownerTemporary;
    ASSERT_TRUE(ownerTemporary.isValid());
    environment.insert(QStringLiteral("TMPDIR"), ownerTemporary.path());
    owner.setProcessEnvironment(environment);
    owner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    owner.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PrivateSessionBusOwner.StartsABusAndWaits")});
    ASSERT_TRUE(owner.waitForStarted());
    qint64 daemon = 0;
    ASSERT_TRUE(test::spinUntil([&] {
        while (owner.canReadLine()) {
            const QByteArray line = owner.readLine().trimmed();
            if (line.startsWith("daemon "))
                daemon = line.mid(7).toLongLong();
        }
        return daemon > 0 || owner.state() == QProcess::NotRunning;
    }));
    ASSERT_GT(daemon, 0) << owner.readAll().toStdString();
    ASSERT_FALSE(ended(daemon));

    // As a stopped unit or the out-of-memory killer ends it: no destructor runs.
    ASSERT_EQ(::kill(pid_t(owner.processId()), SIGKILL), 0);
    ASSERT_TRUE(owner.waitForFinished());
    const bool followed = test::spinUntil([&] { return ended(daemon); });
    if (!followed)
        ::kill(pid_t(daemon), SIGKILL);
    EXPECT_TRUE(followed) << "the private bus outlived the process that started it";
}

}  // namespace
}  // namespace tarvel
