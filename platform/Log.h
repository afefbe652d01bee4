#pragma once

#include <QLoggingCategory>

// One category per area, named after the bundle identifier and the area.
Q_DECLARE_LOGGING_CATEGORY(lcLocalMonitor)
Q_DECLARE_LOGGING_CATEGORY(lcHistory)
Q_DECLARE_LOGGING_CATEGORY(lcMonitorAPI)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcSleep)
Q_DECLARE_LOGGING_CATEGORY(lcServices)
