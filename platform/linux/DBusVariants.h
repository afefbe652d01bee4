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

// Qt hands nested containers of a message over as QDBusArgument; this turns dictionaries into
// QVariantMap and arrays into QVariantList all the way down, leaving numbers in the type they
// were sent as.
QVariant plainVariant(const QVariant& value);

// The a{sv} dictionary of an argument; none when the argument is anything else.
std::optional<QVariantMap> plainDictionary(const QVariant& argument);

}  // namespace tarvel::dbus_variants
