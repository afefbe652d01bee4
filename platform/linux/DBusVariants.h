#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace tarvel::dbus_variants {

// The D-Bus interface a sampling service exports for a protocol: bus names may hold a
// hyphen, interface names may not.
inline QString interfaceName(const QString& protocol)
{
    return QStringLiteral("com.vesk.TarvelMonitor.") + protocol;
}

// How many containers (dictionaries, arrays, structures) deep a value inside a reply is
// followed. A reply of the services is two deep at most (the CPU status's list of report
// dictionaries); anything deeper than this is cut off: the value becomes invalid.
constexpr int deepestNesting = 8;

// Qt hands nested containers of a message over as QDBusArgument; this turns dictionaries into
// QVariantMap and arrays and structures into QVariantList all the way down, leaving numbers
// in the type they were sent as.
QVariant plainVariant(const QVariant& value);

// The a{sv} dictionary of an argument; none when the argument is anything else. The
// dictionary itself is the first level of nesting.
std::optional<QVariantMap> plainDictionary(const QVariant& argument);

}  // namespace tarvel::dbus_variants
