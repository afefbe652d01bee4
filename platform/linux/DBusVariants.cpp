#include "platform/linux/DBusVariants.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QVariantList>

namespace tarvel::dbus_variants {

namespace {

// Deeper nesting than any reply needs is cut off rather than followed.
constexpr int deepestNesting = 16;

QVariant plain(const QVariant& value, int depth);

QVariant plainArgument(const QDBusArgument& argument, int depth)
{
    if (depth > deepestNesting)
        return {};
    switch (argument.currentType()) {
    case QDBusArgument::BasicType:
    case QDBusArgument::VariantType:
        return plain(argument.asVariant(), depth + 1);
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            const QVariant key = plain(argument.asVariant(), depth + 1);
            const QVariant value = plain(argument.asVariant(), depth + 1);
            argument.endMapEntry();
            map.insert(key.toString(), value);
        }
        argument.endMap();
        return map;
    }
    case QDBusArgument::ArrayType: {
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd())
            list.append(plain(argument.asVariant(), depth + 1));
        argument.endArray();
        return list;
    }
    case QDBusArgument::StructureType: {
        QVariantList fields;
        argument.beginStructure();
        while (!argument.atEnd())
            fields.append(plain(argument.asVariant(), depth + 1));
        argument.endStructure();
        return fields;
    }
    case QDBusArgument::MapEntryType:
    case QDBusArgument::UnknownType:
        break;
    }
    return {};
}

QVariant plain(const QVariant& value, int depth)
{
    if (depth > deepestNesting)
        return {};
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant(), depth + 1);
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return plainArgument(value.value<QDBusArgument>(), depth + 1);
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            *it = plain(*it, depth + 1);
        return map;
    }
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        QVariantList list = value.toList();
        for (QVariant& element : list)
            element = plain(element, depth + 1);
        return list;
    }
    return value;
}

}  // namespace

QVariant plainVariant(const QVariant& value)
{
    return plain(value, 0);
}

std::optional<QVariantMap> plainDictionary(const QVariant& argument)
{
    if (argument.metaType() == QMetaType::fromType<QVariantMap>())
        return plain(argument, 0).toMap();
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
        dictionary.insert(key, plain(value.variant(), 2));
    }
    dbusArgument.endMap();
    return dictionary;
}

}  // namespace tarvel::dbus_variants
