#pragma once

#include "platform/linux/DBusServiceListener.h"

#include <functional>
#include <vector>

namespace tarvel {

// The entry of a sampling service executable: creates the application object, lets
// makeMethods create the one service object (living as long as the process) and gives its
// methods, takes the bus name and serves until the bus or the system ends the process.
int runSamplerService(int argc, char* argv[], const QString& serviceName, const QString& protocol,
                      const std::function<std::vector<DBusServiceListener::Method>()>& makeMethods);

}  // namespace tarvel
