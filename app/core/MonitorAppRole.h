#pragma once

#include <QString>

#include <optional>

namespace tarvel {

// This machine's role; stored as its text.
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

// The role a stored text decides on: a child only on an exact "child"; no text, or any text
// that is no role, is a parent.
inline MonitorAppRole monitorAppRoleDeciding(const std::optional<QString>& text)
{
    return text && monitorAppRoleFromRawValue(*text) == MonitorAppRole::child ? MonitorAppRole::child
                                                                               : MonitorAppRole::parent;
}

}  // namespace tarvel
