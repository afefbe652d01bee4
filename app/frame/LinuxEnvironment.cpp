#include "app/frame/LinuxEnvironment.h"

#include "app/core/clients/AIProcessServiceClient.h"
#include "app/core/clients/OllamaServiceClient.h"
#include "app/core/applications/SharedRunningApplications.h"

#include "platform/SamplingServices.h"
#include "platform/linux/DBusServiceConnection.h"
#include "platform/linux/LinuxHostInfo.h"
#include "platform/linux/LinuxMemoryPressureSource.h"
#include "platform/linux/LinuxNetworkInterfaces.h"
#include "platform/linux/LinuxProcessUsage.h"
#include "platform/linux/LinuxRunningApplications.h"
#include "platform/linux/LinuxSystemMetrics.h"
#include "platform/linux/LinuxTrayPresence.h"
#include "platform/linux/LogindIdleSleepInhibitor.h"
#include "platform/linux/PortalMotionPreference.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>

namespace tarvel {

TarvelMonitorAppEnvironment linuxEnvironment()
{
    // The process-wide instances are made here and nowhere else; everything below the frame
    // is handed them.
    TarvelMonitorAppEnvironment environment;
    environment.defaults = &UserDefaults::standard();
    environment.clock = &Clock::system();
    environment.ownedHost = std::make_shared<LinuxHostInfo>();
    environment.host = environment.ownedHost.get();
    environment.monitor.metrics = std::make_shared<LinuxSystemMetrics>();
    environment.monitor.memoryPressureSources = linuxMemoryPressureSources();
    // The sampling services, started on demand by the session bus. Installed beside the
    // program, their activation files are in <prefix>/share/dbus-1/services.
    const QString activationFolder =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../share/dbus-1/services"));
    auto services = sessionServiceConnector({QDir::cleanPath(activationFolder)});
    // Held weakly, since the clients own the connector; asked at quit, a private bus ends too.
    environment.endServices = [weak = std::weak_ptr(services)] {
        if (const auto connector = weak.lock())
            connector->endServices({sampling_services::aiProcessServiceName, sampling_services::ollamaServiceName});
    };
    const int processors = environment.host->processorCount();
    environment.monitor.aiProcessClient =
        std::make_shared<AIProcessServiceClient>(services, processors, AIProcessServiceClient::Limits());
    environment.monitor.ollamaClient = std::make_shared<OllamaServiceClient>(services, processors);
    // Every reader of a tick shares one walk of the process table.
    environment.monitor.runningApplications =
        std::make_shared<SharedRunningApplications>(std::make_shared<LinuxRunningApplications>(), *environment.clock);
    environment.monitor.processUsage = std::make_shared<LinuxProcessUsage>();
    environment.server.interfaces = std::make_shared<LinuxNetworkInterfaces>();
    environment.sleepInhibitor = std::make_shared<LogindIdleSleepInhibitor>(QDBusConnection::systemBus());
    environment.motionPreference = std::make_shared<PortalMotionPreference>(QDBusConnection::sessionBus());
    environment.trayPresence = [] { return LinuxTrayPresence::forSession(); };
    return environment;
}

}  // namespace tarvel
