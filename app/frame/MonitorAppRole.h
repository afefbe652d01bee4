#pragma once

#include <QString>

#include <optional>

namespace tarvel {

enum class MonitorAppRole { parent, child };

inline QString rawValue(MonitorAppRole role)
{
    return role == MonitorAppRole::parent ? QStringLiteral("parent") : QStringLiteral("child");
}

// Only an exact "parent" or "child" is a role.
inline std::optional<MonitorAppRole> monitorAppRoleFromRawValue(const QString& text)
{
    if (text == u"parent")
        return MonitorAppRole::parent;
    if (text == u"child")
        return MonitorAppRole::child;
    return std::nullopt;
}

}  // namespace tarvel
