#pragma once

#include "app/core/MonitorAppRole.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvel {

// Every setting the program stores: its key, its default and the one reader that applies
// them (with the clamp where a value has bounds). Nothing else names a key or a default, so a
// view and the server that acts on a setting cannot read it differently.
struct MonitorSettings {
    // "parent" or "child". The text is kept as stored, since a change to a text that is no
    // role still stops the parent services; deciding by role goes through appRole().
    static inline const QString appRoleKey = QStringLiteral("tarvel-monitor.app-role");
    static QString appRoleText(const UserDefaults& defaults);  // "parent" when none is stored
    static MonitorAppRole appRole(const UserDefaults& defaults);
    static void setAppRole(UserDefaults& defaults, MonitorAppRole role);

    // How many children may read the parent at once: 1…3, absent or not an integer gives 3.
    static inline const QString sessionLimitKey = QStringLiteral("tarvel-monitor.session-limit");
    static constexpr int minimumSessionLimit = 1;
    static constexpr int maximumSessionLimit = 3;
    static constexpr int defaultSessionLimit = 3;
    static int sessionLimit(const UserDefaults& defaults);
    static void setSessionLimit(UserDefaults& defaults, int limit);

    // Whether a child may stay longer than 15 minutes; absent or not a boolean gives false.
    static inline const QString longSessionAllowedKey = QStringLiteral("tarvel-monitor.long-session-allowed");
    static bool allowsLongSession(const UserDefaults& defaults);
    static void setAllowsLongSession(UserDefaults& defaults, bool allowed);

    // Whether the parent keeps the machine from idle sleep; absent or not a boolean gives false.
    static inline const QString preventSystemSleepKey = QStringLiteral("tarvel-monitor.prevent-system-sleep");
    static bool preventsSystemSleep(const UserDefaults& defaults);
    static void setPreventsSystemSleep(UserDefaults& defaults, bool prevents);

    // "ja" or "en"; none stored means the system's language (TarvelLanguage resolves it).
    static inline const QString displayLanguageKey = QStringLiteral("tarvel-monitor.display-language");
    static std::optional<QString> displayLanguageText(const UserDefaults& defaults);
    static void setDisplayLanguageText(UserDefaults& defaults, const QString& text);

    // The address a child reads its parent at, as typed; empty when none is stored.
    static inline const QString parentBaseURLKey = QStringLiteral("tarvel-monitor.parent-base-url");
    static QString parentBaseURL(const UserDefaults& defaults);
    static void setParentBaseURL(UserDefaults& defaults, const QString& address);

    // When the local monitor last started; none before the first start.
    static inline const QString lastParentStartKey = QStringLiteral("tarvel-monitor.last-parent-start");
    static std::optional<QDateTime> lastParentStart(const UserDefaults& defaults);
    static void setLastParentStart(UserDefaults& defaults, const QDateTime& date);
};

}  // namespace tarvel
