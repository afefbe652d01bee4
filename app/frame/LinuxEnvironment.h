#pragma once

#include "app/frame/TarvelMonitorApp.h"

namespace tarvel {

// The real machine: /proc and /sys readers, PSI memory pressure, logind, the user's settings.
TarvelMonitorAppEnvironment linuxEnvironment();

}  // namespace tarvel
