#include "app/frame/LinuxEnvironment.h"

#include "platform/linux/LinuxHostInfo.h"
#include "platform/linux/LinuxMemoryPressureSource.h"
#include "platform/linux/LinuxNetworkInterfaces.h"
#include "platform/linux/LinuxRunningApplications.h"
#include "platform/linux/LinuxSystemMetrics.h"
#include "platform/linux/LogindIdleSleepInhibitor.h"

#include <QDBusConnection>

namespace tarvel {

TarvelMonitorAppEnvironment linuxEnvironment()
{
    auto host = std::make_shared<LinuxHostInfo>();
    HostInfo::install(host);

    // The process-wide instances are made here and nowhere else; everything below the frame
    // is handed them.
    TarvelMonitorAppEnvironment environment;
    environment.defaults = &UserDefaults::standard();
    environment.clock = &Clock::system();
    environment.host = host.get();
    environment.monitor.metrics = std::make_shared<LinuxSystemMetrics>();
    environment.monitor.memoryPressureSources = linuxMemoryPressureSources();
    environment.monitor.runningApplications = std::make_shared<LinuxRunningApplications>();
    environment.server.interfaces = std::make_shared<LinuxNetworkInterfaces>();
    environment.sleepInhibitor = std::make_shared<LogindIdleSleepInhibitor>(QDBusConnection::systemBus());
    return environment;
}

}  // namespace tarvel
