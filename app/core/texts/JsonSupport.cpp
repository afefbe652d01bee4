#include "app/core/texts/JsonSupport.h"

#include <QTimeZone>

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace tarvel {

namespace {

// Walks a text within the limits, building the value only when given one to build. A text is
// walked once without building, so that one past the limits costs no memory, and then again to
// build it. nlohmann's own callback parser is not used: it scans the enclosing array after
// every object, which makes it quadratic in the array's length.
class BoundedJsonBuilder {
public:
    // Builds into result when it is given; only checks when it is not.
    BoundedJsonBuilder(Json* result, const JsonLimits& limits) : m_limits(limits)
    {
        if (result)
            m_dom.emplace(*result, false);
    }

    bool null() { return m_limits.value() && (!m_dom || m_dom->null()); }
    bool boolean(bool v) { return m_limits.value() && (!m_dom || m_dom->boolean(v)); }
    bool number_integer(Json::number_integer_t v) { return m_limits.value() && (!m_dom || m_dom->number_integer(v)); }
    bool number_unsigned(Json::number_unsigned_t v)
    {
        return m_limits.value() && (!m_dom || m_dom->number_unsigned(v));
    }
    bool number_float(Json::number_float_t v, const Json::string_t& s)
    {
        return m_limits.value() && (!m_dom || m_dom->number_float(v, s));
    }
    bool string(Json::string_t& s) { return m_limits.value() && (!m_dom || m_dom->string(m_limits.cut(s))); }
    bool binary(Json::binary_t& v) { return m_limits.value() && (!m_dom || m_dom->binary(v)); }
    bool key(Json::string_t& s) { return m_limits.key() && (!m_dom || m_dom->key(m_limits.cut(s))); }
    bool start_object(std::size_t n) { return m_limits.open() && (!m_dom || m_dom->start_object(n)); }
    bool end_object()
    {
        m_limits.close();
        return !m_dom || m_dom->end_object();
    }
    bool start_array(std::size_t n) { return m_limits.open() && (!m_dom || m_dom->start_array(n)); }
    bool end_array()
    {
        m_limits.close();
        return !m_dom || m_dom->end_array();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    std::optional<nlohmann::detail::json_sax_dom_parser<Json>> m_dom;
    JsonLimitsWatch m_limits;
};

}  // namespace

Json::string_t& JsonLimitsWatch::cut(Json::string_t& s) const
{
    if (s.size() > m_limits.maximumStringBytes) {
        std::size_t end = m_limits.maximumStringBytes;
        while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
            --end;
        s.resize(end);
    }
    return s;
}

Json parseBoundedJson(const char* begin, const char* end, const JsonLimits& limits)
{
    BoundedJsonBuilder check(nullptr, limits);
    if (!Json::sax_parse(begin, end, &check))
        throw DecodingError("not JSON, or beyond the limits of what is read");
    Json result;
    BoundedJsonBuilder builder(&result, limits);
    try {
        if (!Json::sax_parse(begin, end, &builder))
            throw DecodingError("not JSON, or beyond the limits of what is read");
    } catch (const Json::exception& e) {
        throw DecodingError(e.what());
    }
    return result;
}

QString isoDateText(const QDateTime& date)
{
    // Written by hand: QDateTime's pattern formatter goes through the calendar and locale
    // machinery, and a history file writes thousands of dates at every save.
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    if (!day.isValid() || day.year() < 0 || day.year() > 9999)
        return utc.toString(Qt::ISODate);
    char text[21];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", day.year(), day.month(), day.day(),
                  time.hour(), time.minute(), time.second());
    return QString::fromLatin1(text, 20);
}

std::optional<QDateTime> parseIsoDate(const QString& text)
{
    // Read by hand: the pattern parser first takes the text as local time, which costs a
    // time-zone lookup per date, and a history file holds thousands of dates.
    if (text.size() != 20 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' ||
        text[16] != u':' || text[19] != u'Z')
        return std::nullopt;
    const auto number = [&text](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QDateTime distantPast() { return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()); }

namespace json {

namespace {
[[noreturn]] void fail(const char* key, const char* expected)
{
    throw DecodingError(std::string("\"") + key + "\": expected " + expected);
}
}  // namespace

std::string text(const QString& s) { return s.toStdString(); }

QString string(const Json& value)
{
    if (!value.is_string())
        throw DecodingError("expected a string");
    return QString::fromStdString(value.get_ref<const std::string&>());
}

const Json& member(const Json& object, const char* key)
{
    if (!object.is_object())
        throw DecodingError(std::string("expected an object holding \"") + key + "\"");
    auto it = object.find(key);
    if (it == object.end())
        throw DecodingError(std::string("missing key \"") + key + "\"");
    return *it;
}

QString stringMember(const Json& object, const char* key)
{
    const Json& v = member(object, key);
    if (!v.is_string())
        fail(key, "a string");
    return QString::fromStdString(v.get_ref<const std::string&>());
}

bool boolMember(const Json& object, const char* key)
{
    const Json& v = member(object, key);
    if (!v.is_boolean())
        fail(key, "a boolean");
    return v.get<bool>();
}

double doubleMember(const Json& object, const char* key)
{
    const Json& v = member(object, key);
    if (!v.is_number())
        fail(key, "a number");
    return v.get<double>();
}

qint64 integerMember(const Json& object, const char* key)
{
    const Json& v = member(object, key);
    if (v.is_number_integer() && !(v.is_number_unsigned() && v.get<quint64>() > quint64(INT64_MAX)))
        return v.get<qint64>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && std::abs(d) < 9.2e18)
            return qint64(d);
    }
    fail(key, "an integer");
}

quint64 unsignedMember(const Json& object, const char* key)
{
    const Json& v = member(object, key);
    if (v.is_number_unsigned())
        return v.get<quint64>();
    // "-0" is read as a signed zero.
    if (v.is_number_integer() && v.get<qint64>() >= 0)
        return quint64(v.get<qint64>());
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && d >= 0 && std::trunc(d) == d && d < 1.8e19)
            return quint64(d);
    }
    fail(key, "an unsigned integer");
}

QDateTime dateMember(const Json& object, const char* key)
{
    const auto date = parseIsoDate(stringMember(object, key));
    if (!date)
        fail(key, "an ISO 8601 date");
    return *date;
}

QUuid uuidMember(const Json& object, const char* key)
{
    // Only the plain 36-character form: QUuid would also take the braced one. The nil
    // UUID is a well-formed value, though QUuid reports it as it reports a parse failure.
    const QString text = stringMember(object, key);
    const QUuid id = text.size() == 36 ? QUuid::fromString(text) : QUuid();
    if (id.isNull() && text != u"00000000-0000-0000-0000-000000000000")
        fail(key, "a UUID");
    return id;
}

}  // namespace json

}  // namespace tarvel
