// The two services as the program meets them: real service processes started by a D-Bus
// daemon from the activation files of this build, asked through the application's clients.
#include "app/core/clients/AIProcessServiceClient.h"
#include "app/core/clients/OllamaServiceClient.h"
#include "platform/SamplingServices.h"
#include "platform/linux/DBusServiceConnection.h"
#include "platform/linux/PrivateSessionBus.h"
#include "tests/support/FileFaults.h"
#include "tests/support/PendingTask.h"
#include "tests/support/TestSupport.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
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

QString builtServices()
{
    return QStringLiteral(TARVEL_BUILT_SERVICES);
}

bool machineHasThermalZones()
{
    return !QDir(QStringLiteral("/sys/class/thermal")).entryList({QStringLiteral("thermal_zone*")}).isEmpty();
}

// A python with the D-Bus bindings, for the stand-in that does not answer.
QString pythonWithDBus()
{
    static const QString found = [] {
        for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            QProcess probe;
            probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import dbus, dbus.service; from gi.repository import GLib")});
            if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
                return candidate;
        }
        return QString();
    }();
    return found;
}

using test::collect;
using test::Pending;

// Each test gets a bus of its own whose daemon starts the services of this build.
class SamplingServicesBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::application();
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(QFile::exists(builtServices() + QStringLiteral("/") + aiService + QStringLiteral(".service")))
            << "no activation files in " << builtServices().toStdString();
        startBus({builtServices()});
    }

    void startBus(const QStringList& activationFolders)
    {
        bus.reset();
        bus = PrivateSessionBus::start(activationFolders);
        ASSERT_TRUE(bus) << "cannot start a dbus-daemon";
        connector = std::make_shared<DBusServiceConnector>(bus->connection());
    }

    // The stand-in that owns the AI-process service's name and does not answer in time.
    void startHungStandIn(QProcess& standIn)
    {
        standIn.start(pythonWithDBus(), {test::fixture(QStringLiteral("services/hung-sampler.py")), bus->address()});
        ASSERT_TRUE(standIn.waitForStarted());
        ASSERT_TRUE(standIn.waitForReadyRead(10000));
    }

    bool registered(const QString& name) const
    {
        return bus->connection().interface()->isServiceRegistered(name).value();
    }


    std::unique_ptr<PrivateSessionBus> bus;
    std::shared_ptr<DBusServiceConnector> connector;
};

TEST_F(SamplingServicesBus, TheFirstRequestStartsTheServiceAndRepliesKeepTheirNumberKinds)
{
    AIProcessServiceClient client(connector);
    EXPECT_FALSE(registered(aiService));

    // A name the service does not know: integer zeros, which still read as numbers.
    const auto unknown = test::run(client.readPayload(QStringLiteral("claude")));
    ASSERT_TRUE(unknown.has_value());
    EXPECT_TRUE(registered(aiService));
    EXPECT_EQ(unknown->value(QStringLiteral("cpuUsage")).typeId(), QMetaType::Int);
    EXPECT_EQ(unknown->value(QStringLiteral("memoryBytes")).typeId(), QMetaType::Int);
    const auto decoded = AIProcessMonitorSnapshot::fromPayload(*unknown);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, (AIProcessMonitorSnapshot{false, false, std::nullopt, 0.0, 0}));

    // A known name twice within 5 s: the same dictionary, with a double and a 64-bit count.
    const auto first = test::run(client.readPayload(QStringLiteral("Claude")));
    const auto second = test::run(client.readPayload(QStringLiteral("Claude")));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->value(QStringLiteral("isAvailable")), QVariant(true));
    EXPECT_EQ(first->value(QStringLiteral("cpuUsage")).typeId(), QMetaType::Double);
    EXPECT_EQ(first->value(QStringLiteral("memoryBytes")).typeId(), QMetaType::ULongLong);
    EXPECT_TRUE(test::run(client.snapshot(QStringLiteral("Codex"))).has_value());

    // The CPU status of this machine.
    const auto status = test::run(client.readCPUStatus());
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->value(QStringLiteral("cpuFailureReports")).typeId(), QMetaType::QVariantList);
    EXPECT_EQ(status->value(QStringLiteral("diagnosticsAvailable")).typeId(), QMetaType::Bool);
    if (machineHasThermalZones()) {
        ASSERT_TRUE(status->contains(QStringLiteral("thermalPressure")));
        EXPECT_LE(status->value(QStringLiteral("thermalPressure")).toULongLong(), 4u);
    } else {
        EXPECT_FALSE(status->contains(QStringLiteral("thermalPressure")));
    }
    for (const QVariant& report : status->value(QStringLiteral("cpuFailureReports")).toList()) {
        EXPECT_EQ(report.toMap().keys(),
                  (QStringList{QStringLiteral("id"), QStringLiteral("reason"), QStringLiteral("timestamp")}));
    }
}

TEST_F(SamplingServicesBus, TheOllamaServiceAlwaysAnswersAvailable)
{
    OllamaServiceClient client(connector);
    const auto snapshot = test::run(client.readSnapshot());
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_TRUE(snapshot->isAvailable);
    EXPECT_FALSE(snapshot->applicationVersion.has_value());
    EXPECT_TRUE(registered(ollamaService));
}

TEST_F(SamplingServicesBus, AServiceKilledDuringARequestResumesItOnceAndStartsAgainNextTime)
{
    if (pythonWithDBus().isEmpty())
        GTEST_SKIP() << "python3 with the D-Bus bindings (python3-dbus, python3-gi) is not installed";
    QProcess standIn;
    ASSERT_NO_FATAL_FAILURE(startHungStandIn(standIn));
    ASSERT_TRUE(registered(aiService));

    AIProcessServiceClient client(connector);
    auto pending = std::make_shared<Pending<QVariantMap>>();
    QElapsedTimer elapsed;
    elapsed.start();
    collect(client.readPayload(QStringLiteral("Claude")), pending);
    test::spin(300ms);
    EXPECT_FALSE(pending->result.has_value());
    standIn.kill();
    standIn.waitForFinished();
    ASSERT_TRUE(test::spinUntil([&] { return pending->result.has_value(); }));
    EXPECT_LT(elapsed.elapsed(), 4000) << "the loss of the service ends the wait, not the time limit";
    EXPECT_FALSE(pending->result->has_value());
    test::settle();
    EXPECT_EQ(pending->resumes, 1);

    // The next request starts the real service.
    const auto reply = test::run(client.readPayload(QStringLiteral("Claude")));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->value(QStringLiteral("isAvailable")), QVariant(true));
}

TEST_F(SamplingServicesBus, SilentServicesResumeTheirCallersAtTheShippedLimits)
{
    if (pythonWithDBus().isEmpty())
        GTEST_SKIP() << "python3 with the D-Bus bindings (python3-dbus, python3-gi) is not installed";
    QProcess standIn;
    ASSERT_NO_FATAL_FAILURE(startHungStandIn(standIn));

    AIProcessServiceClient client(connector);
    auto status = std::make_shared<Pending<QVariantMap>>();
    auto application = std::make_shared<Pending<QVariantMap>>();
    QElapsedTimer elapsed;
    elapsed.start();
    collect(client.readCPUStatus(), status);
    collect(client.readPayload(QStringLiteral("Cursor")), application);

    // The status gets 3 s; its answer comes at 4 s and is dropped.
    ASSERT_TRUE(test::spinUntil([&] { return status->result.has_value(); }));
    EXPECT_GE(elapsed.elapsed(), 2900);
    EXPECT_LT(elapsed.elapsed(), 4000);
    EXPECT_FALSE(status->result->has_value());
    // An application request gets 5 s.
    ASSERT_TRUE(test::spinUntil([&] { return application->result.has_value(); }));
    EXPECT_GE(elapsed.elapsed(), 4900);
    EXPECT_FALSE(application->result->has_value());
    test::settle();
    EXPECT_EQ(status->resumes, 1);
    EXPECT_EQ(application->resumes, 1);
    standIn.kill();
    standIn.waitForFinished();
}

TEST_F(SamplingServicesBus, AServiceThatCannotStartGivesNothingAtOnce)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(aiService + QStringLiteral(".service")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[D-BUS Service]\nName=" + aiService.toUtf8() + "\nExec=" + folder.path().toUtf8() + "/missing\n");
    file.close();
    startBus({folder.path()});

    AIProcessServiceClient client(connector);
    OllamaServiceClient ollama(connector);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(test::run(client.readCPUStatus()).has_value());
    EXPECT_FALSE(test::run(client.snapshot(QStringLiteral("Claude"))).has_value());
    EXPECT_FALSE(test::run(ollama.readSnapshot()).has_value()) << "no activation file at all";
    EXPECT_LT(elapsed.elapsed(), 2500);
}

TEST_F(SamplingServicesBus, AKilledPrivateBusComesBackOnTheNextRequestAndIsSpacedOut)
{
    bus.reset();
    // A long first delay: the first end restarts at once, a second soon after must wait.
    auto privateBus = PrivateBusServiceConnector::start({builtServices()}, 30s);
    ASSERT_TRUE(privateBus);
    AIProcessServiceClient client(privateBus);
    ASSERT_TRUE(test::run(client.snapshot(QStringLiteral("Claude"))).has_value());

    const auto killDaemon = [&] {
        const qint64 daemon = privateBus->daemonProcessId();
        ASSERT_GT(daemon, 0);
        ASSERT_EQ(::kill(pid_t(daemon), SIGKILL), 0);
        ASSERT_TRUE(test::spinUntil([&] { return ::kill(pid_t(daemon), 0) != 0; }));
    };
    test::LoggedWarnings warnings("com.vesk.Tarvel-Monitor.Services");
    const qint64 first = privateBus->daemonProcessId();
    killDaemon();
    EXPECT_TRUE(test::run(client.snapshot(QStringLiteral("Claude"))).has_value());
    EXPECT_NE(privateBus->daemonProcessId(), first);
    EXPECT_TRUE(test::run(client.readCPUStatus()).has_value());
    EXPECT_EQ(warnings.lines().size(), 1);

    killDaemon();
    EXPECT_FALSE(test::run(client.snapshot(QStringLiteral("Claude"))).has_value());
    EXPECT_FALSE(test::run(client.snapshot(QStringLiteral("Cursor"))).has_value());
    EXPECT_EQ(warnings.lines().size(), 2) << "each end is said once";
}

// The bus that scripts/test provides holds the activation files it copied from this build.
TEST(SamplingServicesSessionBus, TheTestBusStartsTheBuiltServices)
{
    test::application();
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        GTEST_SKIP() << "no session bus (run through scripts/test)";
    const QStringList activatable = session.interface()->activatableServiceNames().value();
    if (!activatable.contains(aiService) || !activatable.contains(ollamaService))
        GTEST_SKIP() << "the session bus cannot start the services (run through scripts/test)";
    auto connector = std::make_shared<DBusServiceConnector>(session);
    AIProcessServiceClient client(connector);
    EXPECT_TRUE(test::run(client.readCPUStatus()).has_value());
    EXPECT_TRUE(test::run(client.snapshot(QStringLiteral("Grok Bot"))).has_value());
    OllamaServiceClient ollama(connector);
    EXPECT_TRUE(test::run(ollama.readSnapshot()).has_value());
}

}  // namespace
}  // namespace tarvel
