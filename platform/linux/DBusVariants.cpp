#include "platform/linux/DBusVariants.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QVariantList>

namespace tarvel::dbus_variants {

namespace {

// `level` counts the containers around `value`: a container at a level past the deepest is
// cut off.
QVariant plain(const QVariant& value, int level);

QVariant plainArgument(const QDBusArgument& argument, int level)
{
    switch (argument.currentType()) {
    case QDBusArgument::BasicType:
    case QDBusArgument::VariantType:
        return plain(argument.asVariant(), level);
    case QDBusArgument::MapType: {
        if (level >= deepestNesting)
            return {};
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            const QVariant key = plain(argument.asVariant(), level + 1);
            const QVariant value = plain(argument.asVariant(), level + 1);
            argument.endMapEntry();
            map.insert(key.toString(), value);
        }
        argument.endMap();
        return map;
    }
    case QDBusArgument::ArrayType:
    case QDBusArgument::StructureType: {
        // Both read back as a list: a structure's fields are its elements.
        if (level >= deepestNesting)
            return {};
        const bool array = argument.currentType() == QDBusArgument::ArrayType;
        QVariantList elements;
        array ? argument.beginArray() : argument.beginStructure();
        while (!argument.atEnd())
            elements.append(plain(argument.asVariant(), level + 1));
        array ? argument.endArray() : argument.endStructure();
        return elements;
    }
    case QDBusArgument::MapEntryType:
    case QDBusArgument::UnknownType:
        break;
    }
    return {};
}

QVariant plain(const QVariant& value, int level)
{
    // A variant is no container of its own: it only says what the value inside it is.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant(), level);
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return plainArgument(value.value<QDBusArgument>(), level);
    return value;
}

}  // namespace

std::optional<QVariantMap> plainDictionary(const QVariant& argument)
{
    if (argument.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const auto dbusArgument = argument.value<QDBusArgument>();
    if (dbusArgument.currentSignature() != u"a{sv}")
        return std::nullopt;
    // Every reply of the services is one of these, so its entries are read as what the
    // signature says they are rather than asked their type one by one.
    QVariantMap dictionary;
    dbusArgument.beginMap();
    while (!dbusArgument.atEnd()) {
        QString key;
        QDBusVariant value;
        dbusArgument.beginMapEntry();
        dbusArgument >> key >> value;
        dbusArgument.endMapEntry();
        dictionary.insert(key, plain(value.variant(), 1));
    }
    dbusArgument.endMap();
    return dictionary;
}

}  // namespace tarvel::dbus_variants
