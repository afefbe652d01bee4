/*
 * Defines the logging categories once for the whole program; Qt's filter rules match the quoted
 * names, so renaming one breaks existing rules.
 */
#include "platform/Log.h"

Q_LOGGING_CATEGORY(lcLocalMonitor, "com.vesk.Tarvel-Monitor.LocalMonitor")
Q_LOGGING_CATEGORY(lcHistory, "com.vesk.Tarvel-Monitor.History")
Q_LOGGING_CATEGORY(lcMonitorAPI, "com.vesk.Tarvel-Monitor.MonitorAPI")
Q_LOGGING_CATEGORY(lcApp, "com.vesk.Tarvel-Monitor.App")
Q_LOGGING_CATEGORY(lcSleep, "com.vesk.Tarvel-Monitor.SleepPrevention")
Q_LOGGING_CATEGORY(lcServices, "com.vesk.Tarvel-Monitor.Services")
