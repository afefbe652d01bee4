/*
 * Reads and writes the program's stored settings through a UserDefaults that the caller passes in,
 * keeping no state of its own. Each getter asks for the value in its type and fills in the default
 * when none comes back, while the setters write what they are given. Bounds are therefore applied
 * on reading, which also covers values stored by other means.
 */
#include "app/core/MonitorSettings.h"

#include <algorithm>

namespace tarvel {

QString MonitorSettings::appRoleText(const UserDefaults& defaults)
{
    return defaults.string(appRoleKey).value_or(rawValue(MonitorAppRole::parent));
}

MonitorAppRole MonitorSettings::appRole(const UserDefaults& defaults)
{
    // The stored text is passed on as an optional, without the "parent" default of appRoleText, so
    // the deciding function itself handles an absent value.
    return monitorAppRoleDeciding(defaults.string(appRoleKey));
}

void MonitorSettings::setAppRole(UserDefaults& defaults, MonitorAppRole role)
{
    defaults.setValue(appRoleKey, rawValue(role));
}

int MonitorSettings::sessionLimit(const UserDefaults& defaults)
{
    const std::optional<qint64> stored = defaults.integer(sessionLimitKey);
    if (!stored)
        return defaultSessionLimit;
    // Clamped in 64 bits before narrowing, so a huge stored number cannot wrap into the range: 0
    // gives 1, 10 gives 3, and 4294967297 gives 3 rather than the 1 a plain cast would leave.
    return int(std::clamp<qint64>(*stored, minimumSessionLimit, maximumSessionLimit));
}

void MonitorSettings::setSessionLimit(UserDefaults& defaults, int limit)
{
    // Stored as given, even out of bounds; sessionLimit clamps it when it is read back.
    defaults.setValue(sessionLimitKey, limit);
}

bool MonitorSettings::allowsLongSession(const UserDefaults& defaults)
{
    return defaults.boolean(longSessionAllowedKey).value_or(false);
}

void MonitorSettings::setAllowsLongSession(UserDefaults& defaults, bool allowed)
{
    defaults.setValue(longSessionAllowedKey, allowed);
}

bool MonitorSettings::preventsSystemSleep(const UserDefaults& defaults)
{
    return defaults.boolean(preventSystemSleepKey).value_or(false);
}

void MonitorSettings::setPreventsSystemSleep(UserDefaults& defaults, bool prevents)
{
    defaults.setValue(preventSystemSleepKey, prevents);
}

std::optional<QString> MonitorSettings::displayLanguageText(const UserDefaults& defaults)
{
    // Absence is passed on instead of a default, so that the caller can tell "no choice made" from
    // a stored language.
    return defaults.string(displayLanguageKey);
}

void MonitorSettings::setDisplayLanguageText(UserDefaults& defaults, const QString& text)
{
    defaults.setValue(displayLanguageKey, text);
}

QString MonitorSettings::parentBaseURL(const UserDefaults& defaults)
{
    return defaults.string(parentBaseURLKey).value_or(QString());
}

void MonitorSettings::setParentBaseURL(UserDefaults& defaults, const QString& address)
{
    defaults.setValue(parentBaseURLKey, address);
}

std::optional<QDateTime> MonitorSettings::lastParentStart(const UserDefaults& defaults)
{
    return defaults.date(lastParentStartKey);
}

void MonitorSettings::setLastParentStart(UserDefaults& defaults, const QDateTime& date)
{
    defaults.setDate(lastParentStartKey, date);
}

}  // namespace tarvel
