// The installed program started as a systemd unit or an ssh shell on a server starts it: an
// empty environment but for a search path and a home, so no display, no session bus and no
// runtime folder. A parent serves its API through a tunnel from the namespace it runs in.
#include "app/core/MonitorSettings.h"
#include "app/link/MonitorAPIBody.h"
#include "app/link/MonitorAPIRecords.h"
#include "platform/UserDefaults.h"
#include "tests/e2e/NetworkNamespaces.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace tarvel {
namespace {

using namespace std::chrono_literals;

class InstalledProgram {
public:
    // Started in the network namespace given, or in this process's own.
    explicit InstalledProgram(const QString& home, const QString& networkNamespace = QString())
    {
        QStringList command{QStringLiteral("-i"), QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("HOME=") + home};
        // The test build's instrumentation reads its options from the environment; they steer
        // the sanitizers only (the leak suppressions), never the program.
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
            if (qEnvironmentVariableIsSet(name))
                command << QString::fromLatin1(name) + u'=' + qEnvironmentVariable(name);
        command << QStringLiteral(TARVEL_INSTALLED_PROGRAM);
        command.prepend(QStringLiteral("/usr/bin/env"));
        if (!networkNamespace.isEmpty())
            command = QStringList{QStandardPaths::findExecutable(QStringLiteral("ip")), QStringLiteral("netns"),
                                  QStringLiteral("exec"), networkNamespace} + command;
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Whatever the test runner ignores, the program starts as a service manager starts it.
        m_process.setChildProcessModifier([] {
            for (const int number : {SIGTERM, SIGINT, SIGHUP})
                std::signal(number, SIG_DFL);
        });
        m_process.start(command.takeFirst(), command);
    }

    ~InstalledProgram()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(30'000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    const QByteArray& output()
    {
        m_output += m_process.readAll();
        return m_output;
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // Waits for the program to end by itself.
    bool ended()
    {
        return test::spinUntil([&] {
            output();
            return !running();
        }, 60s);
    }
    int exitCode() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1; }

private:
    QProcess m_process;
    QByteArray m_output;
};

class HeadlessProgram : public ::testing::Test {
protected:
    void SetUp() override { test::application(); }

    QString historyFolder() const
    {
        return home.filePath(QStringLiteral(".local/share/Tarvel Monitor/DailyHistory"));
    }
    QStringList slotFiles() const
    {
        return QDir(historyFolder()).entryList({QStringLiteral("*.json")}, QDir::Files);
    }

    QTemporaryDir home;
};

TEST_F(HeadlessProgram, AParentWithNoDisplayServesItsStatusThroughATunnelAndKeepsItsHistory)
{
    if (const auto reason = test::namespacesUnavailable())
        GTEST_SKIP() << "network namespaces: " << reason->toStdString();
    test::NamespacePair namespaces;
    ASSERT_TRUE(namespaces.error().isEmpty()) << namespaces.error().toStdString();
    InstalledProgram program(home.path(), namespaces.parentName());

    std::optional<MonitorAPIStatusResponse> status;
    const bool answered = test::spinUntil([&] {
        const QByteArray answer = namespaces.requestFromChild(test::NamespacePair::parentTunAddress, 48620,
                                                              "GET /api/v1/status HTTP/1.1\r\nHost: parent\r\n\r\n");
        if (!answer.startsWith("HTTP/1.1 200 "))
            return !program.running();
        status = decodeBody<MonitorAPIStatusResponse>(answer.mid(answer.indexOf("\r\n\r\n") + 4));
        return status->snapshotAvailable;
    });
    ASSERT_TRUE(answered && status) << program.output().toStdString();
    EXPECT_EQ(status->service, QStringLiteral("Tarvel Monitor"));
    EXPECT_TRUE(status->snapshotAvailable);
    EXPECT_TRUE(program.output().contains("runs headless, since no display is named")) << program.output().toStdString();

    EXPECT_TRUE(test::spinUntil([&] { return !slotFiles().isEmpty() || !program.running(); }) && !slotFiles().isEmpty())
        << "no slot file in " << historyFolder().toStdString() << "\n" << program.output().toStdString();
    EXPECT_TRUE(program.running()) << program.output().toStdString();
}

TEST_F(HeadlessProgram, AChildWithNoDisplayEndsWithWhyAndAFailureCode)
{
    {
        UserDefaults settings(home.filePath(QStringLiteral(".config/Tarvel Monitor/tarvel-monitor.conf")));
        MonitorSettings::setAppRole(settings, MonitorAppRole::child);
    }
    InstalledProgram program(home.path());

    ASSERT_TRUE(program.ended()) << program.output().toStdString();
    EXPECT_EQ(program.exitCode(), 1) << program.output().toStdString();
    EXPECT_TRUE(program.output().contains(
        "cannot run as a child here: no display is named (DISPLAY and WAYLAND_DISPLAY are unset)"))
        << program.output().toStdString();
    EXPECT_FALSE(QDir(historyFolder()).exists()) << "nothing of the parent ran";
}

}  // namespace
}  // namespace tarvel
