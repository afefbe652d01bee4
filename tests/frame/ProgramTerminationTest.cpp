// The program as systemd, a logout or a terminal ends it: the built executable, started with
// folders of the test's own and ended by a real signal.
#include "platform/SamplingServices.h"
#include "platform/linux/PrivateSessionBus.h"
#include "tests/support/PythonWith.h"
#include "tests/support/TestSupport.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace tarvel {
namespace {

using namespace std::chrono_literals;

const QString aiService = sampling_services::aiProcessServiceName;
const QString ollamaService = sampling_services::ollamaServiceName;

// One run of the program with a home of its own: settings, history, runtime and temporary
// folders in a temporary directory, no display, and the session bus given (none: no bus).
class ProgramRun {
public:
    explicit ProgramRun(const QString& sessionBusAddress = QString())
    {
        for (const char* folder : {"config", "data/dbus-1/services", "runtime", "tmp", "home"})
            QDir(m_home.path()).mkpath(QString::fromLatin1(folder));
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A private bus of the program's starts the services of this build from the user's
        // own service folder, as it would those installed in ~/.local.
        for (const QString& name : {aiService, ollamaService}) {
            const QString file = name + QStringLiteral(".service");
            QFile::copy(QStringLiteral(TARVEL_BUILT_SERVICES "/") + file, path("data/dbus-1/services/") + file);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* unset : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "QT_LOGGING_RULES"})
            environment.remove(QString::fromLatin1(unset));
        if (!sessionBusAddress.isEmpty())
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBusAddress);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        environment.insert(QStringLiteral("TMPDIR"), path("tmp"));
        environment.insert(QStringLiteral("HOME"), path("home"));
        m_program.setProcessEnvironment(environment);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        // As a terminal or systemd starts it, whatever started the tests: a test command run
        // in the background (SIGINT ignored) or under nohup (SIGHUP ignored) would hand those
        // on, and the program rightly leaves a signal it was started with ignored.
        m_program.setChildProcessModifier([] {
            for (const int number : {SIGTERM, SIGINT, SIGHUP})
                std::signal(number, SIG_DFL);
        });
        m_program.start(QStringLiteral(TARVEL_PROGRAM), {});
    }

    ~ProgramRun()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished();
        }
    }

    QString path(const char* relative) const { return m_home.filePath(QString::fromLatin1(relative)); }

    // Waits until the program has built itself and started as a parent.
    bool started()
    {
        return test::spinUntil(
            [&] {
                m_output += m_program.readAll();
                return m_output.contains("Tarvel Monitor started as");
            },
            60s);
    }

    // Sends the signal and waits for the program to end; true when it ended by itself rather
    // than by the signal, with the exit code 0 (the sanitizers' leak check at exit turns a
    // leak into another code).
    bool endsByItselfOn(int signalNumber)
    {
        if (::kill(pid_t(m_program.processId()), signalNumber) != 0)
            return false;
        if (!m_program.waitForFinished(60'000))
            return false;
        m_output += m_program.readAll();
        return m_program.exitStatus() == QProcess::NormalExit && m_program.exitCode() == 0;
    }

    QByteArray settings() const
    {
        QFile file(path("config") + QStringLiteral("/Tarvel Monitor/tarvel-monitor.conf"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList busFolders() const
    {
        return QDir(path("tmp")).entryList({QStringLiteral("tarvel-bus-*")}, QDir::AllEntries | QDir::Hidden);
    }

    const QByteArray& output() const { return m_output; }

private:
    QTemporaryDir m_home;
    QProcess m_program;
    QByteArray m_output;
};

class ProgramTermination : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::application();
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
    }
};

// Without a session bus the program runs a bus of its own, whose folder lies in the temporary
// folder. Each signal takes the quit path: the start time the program stored as it started
// (written a second later otherwise) is in the file, and the bus and its folder are gone.
TEST_F(ProgramTermination, EachEndingSignalWritesTheSettingsAndTakesThePrivateBusAlong)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signalNumber));
        ProgramRun run;
        ASSERT_TRUE(run.started()) << run.output().toStdString();
        ASSERT_TRUE(test::spinUntil([&] { return !run.busFolders().isEmpty(); }, 30s)) << "a private bus started";

        EXPECT_TRUE(run.endsByItselfOn(signalNumber)) << run.output().toStdString();
        EXPECT_TRUE(run.settings().contains("last-parent-start")) << run.settings().toStdString();
        EXPECT_TRUE(run.busFolders().isEmpty()) << run.busFolders().join(u' ').toStdString();
    }
}

// On a session bus the services would otherwise outlive the program until their idle time:
// the program tells them to end as it quits.
TEST_F(ProgramTermination, TheSamplingServicesEndWithTheProgramOnASessionBus)
{
    auto bus = PrivateSessionBus::start({QStringLiteral(TARVEL_BUILT_SERVICES)});
    ASSERT_TRUE(bus);
    QDBusConnectionInterface& names = *bus->connection().interface();
    ProgramRun run(bus->address());
    ASSERT_TRUE(run.started()) << run.output().toStdString();
    // The parent asks the AI-process service at every tick.
    ASSERT_TRUE(test::spinUntil([&] { return names.isServiceRegistered(aiService).value(); }, 30s));

    EXPECT_TRUE(run.endsByItselfOn(SIGTERM)) << run.output().toStdString();
    // Well within the services' own idle time of a minute.
    EXPECT_TRUE(test::spinUntil(
        [&] {
            return !names.isServiceRegistered(aiService).value() && !names.isServiceRegistered(ollamaService).value();
        },
        20s));
    EXPECT_FALSE(names.isServiceRegistered(QStringLiteral("com.vesk.Tarvel-Monitor")).value());
}

// A quit while requests to a service wait for answers that never come: each wait ends with the
// quit, so the program ends by itself without a caller left suspended (the sanitizers' leak
// check at exit would report its frames and change the exit code).
TEST_F(ProgramTermination, AQuitWhileServiceRequestsWaitLeavesNoCallerBehind)
{
    if (test::pythonWithDBus().isEmpty())
        GTEST_SKIP() << "python3 with the D-Bus bindings is not installed";
    auto bus = PrivateSessionBus::start({});
    ASSERT_TRUE(bus);
    QProcess standIn;
    standIn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    standIn.start(test::pythonWithDBus(), {test::fixture(QStringLiteral("services/hung-sampler.py")), bus->address()});
    QByteArray said;
    const auto standInSays = [&](const QByteArray& text) {
        return test::spinUntil([&] {
            said += standIn.readAll();
            return said.contains(text);
        });
    };
    ASSERT_TRUE(standInSays("ready"));
    ProgramRun run(bus->address());
    ASSERT_TRUE(run.started()) << run.output().toStdString();
    ASSERT_TRUE(standInSays("asked")) << "the program's first pass asks the service";

    EXPECT_TRUE(run.endsByItselfOn(SIGTERM)) << run.output().toStdString();
    standIn.kill();
    standIn.waitForFinished();
}

}  // namespace
}  // namespace tarvel
