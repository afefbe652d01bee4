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
// followed. A reply of the services is three deep at most (the CPU status, its list of
// reports, each report); anything deeper than this is cut off: the value becomes invalid.
constexpr int deepestNesting = 8;

// The a{sv} dictionary of an argument, with dictionaries inside it as QVariantMap and arrays
// and structures as QVariantList all the way down (Qt hands nested containers of a message
// over as QDBusArgument), numbers in the type they were sent as; none when the argument is
// anything else. The dictionary itself is the first level of nesting.
std::optional<QVariantMap> plainDictionary(const QVariant& argument);

}  // namespace tarvel::dbus_variants
