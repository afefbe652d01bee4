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

// The D-Bus type a value is sent as; none for a type no reply holds.
const char* signatureOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return DBUS_TYPE_BOOLEAN_AS_STRING;
    case QMetaType::UChar: return DBUS_TYPE_BYTE_AS_STRING;
    case QMetaType::Short: return DBUS_TYPE_INT16_AS_STRING;
    case QMetaType::UShort: return DBUS_TYPE_UINT16_AS_STRING;
    case QMetaType::Int: return DBUS_TYPE_INT32_AS_STRING;
    case QMetaType::UInt: return DBUS_TYPE_UINT32_AS_STRING;
    case QMetaType::LongLong: return DBUS_TYPE_INT64_AS_STRING;
    case QMetaType::ULongLong: return DBUS_TYPE_UINT64_AS_STRING;
    case QMetaType::Double: return DBUS_TYPE_DOUBLE_AS_STRING;
    case QMetaType::QString: return DBUS_TYPE_STRING_AS_STRING;
    case QMetaType::QStringList: return "as";
    case QMetaType::QVariantList: return "av";
    case QMetaType::QVariantMap: return "a{sv}";
    default: return nullptr;
    }
}

bool appendValue(DBusMessageIter& iterator, const QVariant& value, int depth);

template <typename T>
bool appendBasic(DBusMessageIter& iterator, int type, T value)
{
    return dbus_message_iter_append_basic(&iterator, type, &value);
}

bool appendText(DBusMessageIter& iterator, const QString& text)
{
    // libdbus takes a C string: one with a NUL inside would be sent cut short.
    const QByteArray bytes = text.toUtf8();
    if (bytes.contains('\0'))
        return false;
    const char* data = bytes.constData();
    return dbus_message_iter_append_basic(&iterator, DBUS_TYPE_STRING, &data);
}

bool appendEntries(DBusMessageIter& iterator, const QVariantMap& map, int depth)
{
    DBusMessageIter array;
    if (!dbus_message_iter_open_container(&iterator, DBUS_TYPE_ARRAY, "{sv}", &array))
        return false;
    bool ok = true;
    for (auto it = map.begin(); ok && it != map.end(); ++it) {
        const char* signature = signatureOf(*it);
        if (!signature || depth + 2 > deepestNesting)
            continue;
        DBusMessageIter entry;
        DBusMessageIter variant;
        ok = dbus_message_iter_open_container(&array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
             appendText(entry, it.key()) &&
             dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant) &&
             appendValue(variant, *it, depth + 2) && dbus_message_iter_close_container(&entry, &variant) &&
             dbus_message_iter_close_container(&array, &entry);
    }
    return dbus_message_iter_close_container(&iterator, &array) && ok;
}

bool appendValue(DBusMessageIter& iterator, const QVariant& value, int depth)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return appendBasic<dbus_bool_t>(iterator, DBUS_TYPE_BOOLEAN, value.toBool());
    case QMetaType::UChar: return appendBasic<uchar>(iterator, DBUS_TYPE_BYTE, value.value<uchar>());
    case QMetaType::Short: return appendBasic<qint16>(iterator, DBUS_TYPE_INT16, value.value<qint16>());
    case QMetaType::UShort: return appendBasic<quint16>(iterator, DBUS_TYPE_UINT16, value.value<quint16>());
    case QMetaType::Int: return appendBasic<qint32>(iterator, DBUS_TYPE_INT32, value.toInt());
    case QMetaType::UInt: return appendBasic<quint32>(iterator, DBUS_TYPE_UINT32, value.toUInt());
    case QMetaType::LongLong: return appendBasic<qint64>(iterator, DBUS_TYPE_INT64, value.toLongLong());
    case QMetaType::ULongLong: return appendBasic<quint64>(iterator, DBUS_TYPE_UINT64, value.toULongLong());
    case QMetaType::Double: return appendBasic<double>(iterator, DBUS_TYPE_DOUBLE, value.toDouble());
    case QMetaType::QString: return appendText(iterator, value.toString());
    case QMetaType::QStringList: {
        DBusMessageIter array;
        if (!dbus_message_iter_open_container(&iterator, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING_AS_STRING, &array))
            return false;
        bool ok = true;
        for (const QString& text : value.toStringList())
            ok = ok && appendText(array, text);
        return dbus_message_iter_close_container(&iterator, &array) && ok;
    }
    case QMetaType::QVariantList: {
        DBusMessageIter array;
        if (!dbus_message_iter_open_container(&iterator, DBUS_TYPE_ARRAY, DBUS_TYPE_VARIANT_AS_STRING, &array))
            return false;
        bool ok = true;
        for (const QVariant& element : value.toList()) {
            const char* signature = signatureOf(element);
            if (!signature || depth + 2 > deepestNesting)
                continue;
            DBusMessageIter variant;
            ok = ok && dbus_message_iter_open_container(&array, DBUS_TYPE_VARIANT, signature, &variant) &&
                 appendValue(variant, element, depth + 2) && dbus_message_iter_close_container(&array, &variant);
        }
        return dbus_message_iter_close_container(&iterator, &array) && ok;
    }
    case QMetaType::QVariantMap: return appendEntries(iterator, value.toMap(), depth);
    default: return false;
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


QVariantList messageArguments(DBusMessage* message)
{
    QVariantList arguments;
    DBusMessageIter iterator;
    if (!dbus_message_iter_init(message, &iterator))
        return arguments;
    do {
        arguments.append(read(iterator, 0));
    } while (dbus_message_iter_next(&iterator));
    return arguments;
}

bool appendArguments(DBusMessage* message, const QVariantList& arguments)
{
    DBusMessageIter iterator;
    dbus_message_iter_init_append(message, &iterator);
    for (const QVariant& argument : arguments) {
        if (!signatureOf(argument) || !appendValue(iterator, argument, 0))
            return false;
    }
    return true;
}

bool appendDictionary(DBusMessage* message, const QVariantMap& dictionary)
{
    DBusMessageIter iterator;
    dbus_message_iter_init_append(message, &iterator);
    return appendEntries(iterator, dictionary, 0);
}

}  // namespace tarvel::dbus_variants
