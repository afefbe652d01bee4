#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

struct DBusMessage;

namespace tarvel::dbus_variants {

// The D-Bus interface a sampling service exports for a protocol: bus names may hold a
// hyphen, interface names may not.
inline QString interfaceName(const QString& protocol)
{
    return QStringLiteral("com.vesk.TarvelMonitor.") + protocol;
}

// The message's one a{sv} dictionary, with dictionaries inside it as QVariantMap and other
// arrays and structures as QVariantList all the way down, numbers in the type they were sent
// as; none when the message holds anything else. Nesting deeper than any reply needs is cut
// off (the value becomes invalid) rather than followed.
std::optional<QVariantMap> messageDictionary(DBusMessage* message);
// Every argument of the message, read as messageDictionary reads values.
QVariantList messageArguments(DBusMessage* message);

// Appends `dictionary` to the message as one a{sv}: booleans, integers of each width, doubles
// and text as themselves, lists as av, maps as a{sv}, string lists as as. An entry of any
// other type, or nested deeper than the reader follows, is left out.
bool appendDictionary(DBusMessage* message, const QVariantMap& dictionary);
// Appends each of `arguments`, written as appendDictionary writes values; false when one is of
// another type or cannot be sent.
bool appendArguments(DBusMessage* message, const QVariantList& arguments);

}  // namespace tarvel::dbus_variants
