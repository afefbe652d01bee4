#include "app/frame/LinuxEnvironment.h"

#include "platform/linux/LinuxHostInfo.h"
#include "platform/linux/LinuxMemoryPressureSource.h"
#include "platform/linux/LinuxNetworkInterfaces.h"
#include "platform/linux/LinuxRunningApplications.h"
#include "platform/linux/LinuxSystemMetrics.h"
#include "platform/linux/LogindIdleSleepInhibitor.h"
#include "platform/linux/PortalMotionPreference.h"

#include <QDBusConnection>

namespace tarvel {

TarvelMonitorAppEnvironment linuxEnvironment()
{
    auto host = std::make_shared<LinuxHostInfo>();
    HostInfo::install(host);

    TarvelMonitorAppEnvironment environment;
    environment.defaults = &UserDefaults::standard();
    environment.monitor.metrics = std::make_shared<LinuxSystemMetrics>();
    environment.monitor.host = host.get();
    environment.monitor.memoryPressureSources = linuxMemoryPressureSources();
    environment.monitor.defaults = environment.defaults;
    environment.monitor.runningApplications = std::make_shared<LinuxRunningApplications>();
    environment.server.defaults = environment.defaults;
    environment.server.interfaces = std::make_shared<LinuxNetworkInterfaces>();
    environment.sleepInhibitor = std::make_shared<LogindIdleSleepInhibitor>(QDBusConnection::systemBus());
    environment.motionPreference = std::make_shared<PortalMotionPreference>(QDBusConnection::sessionBus());
    return environment;
}

}  // namespace tarvel
