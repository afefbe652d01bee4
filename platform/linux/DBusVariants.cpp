#include "platform/linux/DBusVariants.h"

#include <QVariantList>

#include <dbus/dbus.h>

namespace tarvel::dbus_variants {

namespace {

constexpr int deepestNesting = 16;

QVariant read(DBusMessageIter& iterator, int depth);

QString readString(DBusMessageIter& iterator)
{
    const char* text = nullptr;
    dbus_message_iter_get_basic(&iterator, &text);
    return QString::fromUtf8(text);
}

template <typename T>
QVariant readBasic(DBusMessageIter& iterator)
{
    T value{};
    dbus_message_iter_get_basic(&iterator, &value);
    return QVariant::fromValue(value);
}

// The entries of an array of dictionary entries, keyed by their keys' text.
QVariantMap readDictionary(DBusMessageIter& array, int depth)
{
    QVariantMap map;
    DBusMessageIter entry;
    dbus_message_iter_recurse(&array, &entry);
    while (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter field;
        dbus_message_iter_recurse(&entry, &field);
        const QVariant key = read(field, depth + 1);
        dbus_message_iter_next(&field);
        map.insert(key.toString(), read(field, depth + 1));
        dbus_message_iter_next(&entry);
    }
    return map;
}

QVariantList readAll(DBusMessageIter& container, int depth)
{
    QVariantList list;
    DBusMessageIter element;
    dbus_message_iter_recurse(&container, &element);
    while (dbus_message_iter_get_arg_type(&element) != DBUS_TYPE_INVALID) {
        list.append(read(element, depth + 1));
        dbus_message_iter_next(&element);
    }
    return list;
}

QVariant read(DBusMessageIter& iterator, int depth)
{
    if (depth > deepestNesting)
        return {};
    switch (dbus_message_iter_get_arg_type(&iterator)) {
    case DBUS_TYPE_BYTE:
        return readBasic<uchar>(iterator);
    case DBUS_TYPE_BOOLEAN: {
        dbus_bool_t value = false;
        dbus_message_iter_get_basic(&iterator, &value);
        return QVariant(value != 0);
    }
    case DBUS_TYPE_INT16:
        return readBasic<qint16>(iterator);
    case DBUS_TYPE_UINT16:
        return readBasic<quint16>(iterator);
    case DBUS_TYPE_INT32:
        return readBasic<qint32>(iterator);
    case DBUS_TYPE_UINT32:
        return readBasic<quint32>(iterator);
    case DBUS_TYPE_INT64:
        return readBasic<qlonglong>(iterator);
    case DBUS_TYPE_UINT64:
        return readBasic<qulonglong>(iterator);
    case DBUS_TYPE_DOUBLE:
        return readBasic<double>(iterator);
    case DBUS_TYPE_STRING:
    case DBUS_TYPE_OBJECT_PATH:
    case DBUS_TYPE_SIGNATURE:
        return readString(iterator);
    case DBUS_TYPE_VARIANT: {
        DBusMessageIter inner;
        dbus_message_iter_recurse(&iterator, &inner);
        return read(inner, depth + 1);
    }
    case DBUS_TYPE_ARRAY:
        if (dbus_message_iter_get_element_type(&iterator) == DBUS_TYPE_DICT_ENTRY)
            return readDictionary(iterator, depth);
        return readAll(iterator, depth);
    case DBUS_TYPE_STRUCT:
        return readAll(iterator, depth);
    default:
        // A file descriptor (never passed on this connection) or nothing.
        return {};
    }
}

}  // namespace

std::optional<QVariantMap> messageDictionary(DBusMessage* message)
{
    DBusMessageIter arguments;
    if (!dbus_message_iter_init(message, &arguments) || !dbus_message_has_signature(message, "a{sv}"))
        return std::nullopt;
    return readDictionary(arguments, 0);
}

}  // namespace tarvel::dbus_variants
