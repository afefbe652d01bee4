#pragma once

#include "platform/linux/DBusServiceListener.h"

#include <QStringList>

#include <chrono>
#include <functional>
#include <vector>

namespace tarvel {

// How long a service waits without a caller before it ends by itself, as bus-activated
// services do: the bus starts it again on the next request. The argument
// "--idle-exit-ms=<milliseconds>" (1 ms to a day) sets it; anything else leaves the default.
std::chrono::milliseconds samplerIdleTime(const QStringList& arguments);

// The entry of a sampling service executable: creates the application object, lets
// makeMethods create the one service object (living as long as the process) and gives its
// methods, takes the bus name and serves until it has had no caller for its idle time, a
// caller asks it to end, or its bus ends.
int runSamplerService(int argc, char* argv[], const QString& serviceName, const QString& protocol,
                      const std::function<std::vector<DBusServiceListener::Method>()>& makeMethods);

}  // namespace tarvel
