// The two services as the program meets them: real service processes started by a D-Bus
// daemon from the activation files of this build, asked through the application's clients.
#include "app/core/clients/AIProcessServiceClient.h"
#include "app/core/clients/OllamaServiceClient.h"
#include "platform/SamplingServices.h"
#include "platform/linux/DBusServiceConnection.h"
#include "platform/linux/PrivateSessionBus.h"
#include "services/common/SamplerServiceMain.h"
#include "tests/support/FileFaults.h"
#include "tests/support/ManualTimers.h"
#include "tests/support/PendingTask.h"
#include "tests/support/PythonWith.h"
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
#include <vector>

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

using test::pythonWithDBus;

using test::collect;
using test::Pending;

// The activation files of this build, each command changed by `change` (given the service's
// name and its Exec line), in a folder of the test's own.
void writeActivationFiles(const QTemporaryDir& folder,
                          const std::function<QByteArray(const QString&, const QByteArray&)>& change)
{
    for (const QString& name : {aiService, ollamaService}) {
        QFile built(builtServices() + QStringLiteral("/") + name + QStringLiteral(".service"));
        ASSERT_TRUE(built.open(QIODevice::ReadOnly));
        const QByteArray text = built.readAll().trimmed();
        const qsizetype exec = text.indexOf("\nExec=");
        ASSERT_GE(exec, 0);
        QFile changed(folder.filePath(name + QStringLiteral(".service")));
        ASSERT_TRUE(changed.open(QIODevice::WriteOnly));
        changed.write(text.left(exec) + "\nExec=" + change(name, text.mid(exec + 6)) + "\n");
    }
}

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
        connector = std::make_shared<DBusServiceConnector>(ServiceCallBus::at(bus->address()));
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
    const auto decoded = AIProcessMonitorSnapshot::fromPayload(*unknown, 8);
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

// While the daemon keeps ending soon after each start, each restart waits twice as long as
// the one before: 1 s, 2 s, 4 s. One that has lasted a minute brings the first delay back.
TEST_F(SamplingServicesBus, APrivateBusThatKeepsEndingIsRestartedAfterDelaysThatDouble)
{
    bus.reset();
    test::ManualTimers timers;
    auto privateBus = PrivateBusServiceConnector::start({builtServices()}, 1s, timers.factory());
    ASSERT_TRUE(privateBus);
    AIProcessServiceClient client(privateBus);
    const auto answered = [&] { return test::run(client.readCPUStatus()).has_value(); };
    const auto killDaemon = [&] {
        const qint64 daemon = privateBus->daemonProcessId();
        ASSERT_GT(daemon, 0);
        ASSERT_EQ(::kill(pid_t(daemon), SIGKILL), 0);
        ASSERT_TRUE(test::spinUntil([&] { return ::kill(pid_t(daemon), 0) != 0; }));
    };
    ASSERT_TRUE(answered());

    ASSERT_NO_FATAL_FAILURE(killDaemon());
    EXPECT_TRUE(answered()) << "the first end is restarted at once";
    for (const std::chrono::milliseconds wait : {1000ms, 2000ms, 4000ms}) {
        SCOPED_TRACE(wait.count());
        ASSERT_NO_FATAL_FAILURE(killDaemon());
        timers.advance(wait - 1ms);
        EXPECT_FALSE(answered()) << "restarted before its delay";
        timers.advance(1ms);
        EXPECT_TRUE(answered()) << "not restarted after its delay";
    }

    timers.advance(60s);
    ASSERT_TRUE(answered());
    ASSERT_NO_FATAL_FAILURE(killDaemon());
    EXPECT_TRUE(answered()) << "after a minute's run an end is restarted at once";
    ASSERT_NO_FATAL_FAILURE(killDaemon());
    timers.advance(999ms);
    EXPECT_FALSE(answered());
    timers.advance(1ms);
    EXPECT_TRUE(answered()) << "the delay is the first one again";
}

// A service that nobody calls ends by itself, as bus-activated services do; the bus starts it
// again for the next request, which finds a new process.
TEST_F(SamplingServicesBus, AServiceWithNoCallerEndsAfterItsIdleTimeAndComesBackOnTheNextRequest)
{
    // The activation files of this build, with a short idle time added to their command. Each
    // start writes its process id down: a loaded machine may let the service end before the
    // bus could be asked for it.
    QTemporaryDir folder;
    ASSERT_NO_FATAL_FAILURE(writeActivationFiles(folder, [&](const QString& name, const QByteArray& command) {
        return "/bin/sh -c 'echo $$ >> " + folder.filePath(name + QStringLiteral(".pids")).toUtf8() + "; exec " +
               command + " --idle-exit-ms=300'";
    }));
    ASSERT_NO_FATAL_FAILURE(startBus({folder.path()}));
    const auto started = [&](const QString& name) {
        QFile file(folder.filePath(name + QStringLiteral(".pids")));
        std::vector<uint> pids;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    pids.push_back(line.toUInt());
        return pids;
    };
    AIProcessServiceClient aiClient(connector);
    OllamaServiceClient ollamaClient(connector);
    const std::vector<std::pair<QString, std::function<bool()>>> services{
        {aiService, [&] { return test::run(aiClient.readPayload(QStringLiteral("Claude"))).has_value(); }},
        {ollamaService, [&] { return test::run(ollamaClient.readSnapshot()).has_value(); }},
    };
    for (const auto& [name, request] : services) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(request());
        ASSERT_EQ(started(name).size(), 1u);
        const uint first = started(name).front();
        ASSERT_GT(first, 0u);
        EXPECT_TRUE(test::spinUntil([&] { return !registered(name); }, 30s)) << "ends with no caller";
        EXPECT_TRUE(test::spinUntil([&] { return ::kill(pid_t(first), 0) != 0; }, 30s)) << "the process is gone";
        ASSERT_TRUE(request()) << "the next request starts it again";
        const std::vector<uint> pids = started(name);
        ASSERT_EQ(pids.size(), 2u);
        EXPECT_NE(pids.back(), first);
    }
}

// Called more often than its idle time, a service stays the same process well past it.
TEST_F(SamplingServicesBus, AServiceCalledMoreOftenThanItsIdleTimeKeepsRunning)
{
    QTemporaryDir folder;
    ASSERT_NO_FATAL_FAILURE(writeActivationFiles(
        folder, [](const QString&, const QByteArray& command) { return command + " --idle-exit-ms=1500"; }));
    ASSERT_NO_FATAL_FAILURE(startBus({folder.path()}));
    AIProcessServiceClient client(connector);
    ASSERT_TRUE(test::run(client.readPayload(QStringLiteral("Claude"))).has_value());
    const uint first = bus->connection().interface()->servicePid(aiService).value();
    ASSERT_GT(first, 0u);
    QElapsedTimer elapsed;
    elapsed.start();
    // Four idle times and more, asked again as soon as each answer is in.
    while (elapsed.elapsed() < 6000) {
        ASSERT_TRUE(test::run(client.readPayload(QStringLiteral("Claude"))).has_value());
        ASSERT_EQ(bus->connection().interface()->servicePid(aiService).value(), first);
    }
    EXPECT_EQ(::kill(pid_t(first), 0), 0);
}

TEST(SamplerIdleTime, AMinuteUnlessTheCommandSetsAnotherWithinADay)
{
    using std::chrono::milliseconds;
    const std::vector<std::pair<QStringList, milliseconds>> cases{
        {{}, milliseconds(60'000)},
        {{QStringLiteral("service")}, milliseconds(60'000)},
        {{QStringLiteral("service"), QStringLiteral("--idle-exit-ms=300")}, milliseconds(300)},
        {{QStringLiteral("--idle-exit-ms=86400000")}, milliseconds(86'400'000)},
        {{QStringLiteral("--idle-exit-ms=86400001")}, milliseconds(60'000)},
        {{QStringLiteral("--idle-exit-ms=0")}, milliseconds(60'000)},
        {{QStringLiteral("--idle-exit-ms=-5")}, milliseconds(60'000)},
        {{QStringLiteral("--idle-exit-ms=")}, milliseconds(60'000)},
        {{QStringLiteral("--idle-exit-ms=1e3")}, milliseconds(60'000)},
        {{QStringLiteral("--idle-exit-ms=99999999999999999999999")}, milliseconds(60'000)},
    };
    for (const auto& [arguments, expected] : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        EXPECT_EQ(samplerIdleTime(arguments), expected);
    }
}

// What the program does as it quits: the services that run end at once, and one that does
// not run is not started to be told.
TEST_F(SamplingServicesBus, ServicesAskedToEndGoAtOnceAndNoneIsStartedForIt)
{
    // Each start of a service leaves a line in a file of its own.
    QTemporaryDir folder;
    ASSERT_NO_FATAL_FAILURE(writeActivationFiles(folder, [&](const QString& name, const QByteArray& command) {
        return "/bin/sh -c 'echo started >> " + folder.filePath(name + QStringLiteral(".starts")).toUtf8() +
               "; exec " + command + "'";
    }));
    ASSERT_NO_FATAL_FAILURE(startBus({folder.path()}));
    const auto starts = [&](const QString& name) {
        QFile file(folder.filePath(name + QStringLiteral(".starts")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };

    // Nothing runs: asking them to end starts neither.
    connector->endServices({aiService, ollamaService});
    test::settle();
    EXPECT_EQ(starts(aiService), 0);
    EXPECT_EQ(starts(ollamaService), 0);
    EXPECT_FALSE(registered(aiService));
    EXPECT_FALSE(registered(ollamaService));

    AIProcessServiceClient client(connector);
    ASSERT_TRUE(test::run(client.readPayload(QStringLiteral("Claude"))).has_value());
    ASSERT_TRUE(registered(aiService));
    EXPECT_EQ(starts(aiService), 1);
    const uint running = bus->connection().interface()->servicePid(aiService).value();

    // The one that runs ends; the other is still not started.
    connector->endServices({aiService, ollamaService});
    EXPECT_TRUE(test::spinUntil([&] { return !registered(aiService); }, 30s));
    EXPECT_TRUE(test::spinUntil([&] { return ::kill(pid_t(running), 0) != 0; }, 30s));
    EXPECT_EQ(starts(ollamaService), 0);
    EXPECT_EQ(starts(aiService), 1);

    // The next request starts the service again.
    EXPECT_TRUE(test::run(client.readPayload(QStringLiteral("Claude"))).has_value());
    EXPECT_EQ(starts(aiService), 2);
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
    auto connector = std::make_shared<DBusServiceConnector>(ServiceCallBus::session());
    AIProcessServiceClient client(connector);
    EXPECT_TRUE(test::run(client.readCPUStatus()).has_value());
    EXPECT_TRUE(test::run(client.snapshot(QStringLiteral("Grok Bot"))).has_value());
    OllamaServiceClient ollama(connector);
    EXPECT_TRUE(test::run(ollama.readSnapshot()).has_value());
}

}  // namespace
}  // namespace tarvel
