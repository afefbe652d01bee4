#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <vector>

namespace tarvel {

// Keeps keys in declaration order and 64-bit unsigned integers exact.
using Json = nlohmann::ordered_json;

// A JSON value that does not have the form a record expects.
class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How much of a JSON text from outside is built into values. Building stays linear in the
// text's size: an object's keys are found by a linear scan, so their number per object is
// bounded, and so are the nesting (each level costs an allocation per byte of "[") and the
// values in all. A string or key longer than maximumStringBytes is cut to that length before
// it is built into a value, so that the value tree holds no long text. The parser still reads
// each string whole into its own buffer before it is cut: what bounds that is the cap on the
// body's size, set by whoever received it.
struct JsonLimits {
    std::size_t maximumDepth;
    std::size_t maximumKeysPerObject;
    std::size_t maximumValues;
    std::size_t maximumStringBytes;
};

// What the records of the parent's API and Ollama's answers need, with room to spare: they
// nest five levels at most and hold a few dozen keys per object; the values are bounded well
// above a full answer, so that a dense body cannot cost more than a few tens of megabytes; no
// text they carry comes near 64 KiB (the longest shown, an event's detail, is cut to 1024
// characters).
inline constexpr JsonLimits wireJsonLimits{8, 64, 250000, 64 * 1024};

// Keeps a SAX walk of a text from outside within the limits: each call, made as the walk
// meets a value, a key or the start or end of an object or array, says whether it may go on.
class JsonLimitsWatch {
public:
    explicit JsonLimitsWatch(const JsonLimits& limits) : m_limits(limits) {}

    bool value() { return ++m_values <= m_limits.maximumValues; }
    // Checked before the key is added anywhere: an ordered object finds a key by a linear scan.
    bool key() { return ++m_open.back() <= m_limits.maximumKeysPerObject; }
    // An object or array begins: a value, one level deeper.
    bool open()
    {
        if (m_open.size() == m_limits.maximumDepth)
            return false;
        m_open.push_back(0);
        return value();
    }
    void close() { m_open.pop_back(); }
    // Cuts a text past the longest kept at a character's start, so that what is kept is
    // still UTF-8.
    Json::string_t& cut(Json::string_t& s) const;

private:
    JsonLimits m_limits;
    std::vector<std::size_t> m_open;  // keys so far of each open object or array
    std::size_t m_values = 0;
};

// Parses a text from outside within the limits; throws DecodingError when it is
// not JSON or goes beyond them, having built nothing.
Json parseBoundedJson(const char* begin, const char* end, const JsonLimits& limits = wireJsonLimits);

// Dates travel as ISO 8601 internet date-time text in UTC with whole seconds:
// "2026-12-17T04:49:23Z". Nothing else is accepted when reading.
QString isoDateText(const QDateTime& date);
std::optional<QDateTime> parseIsoDate(const QString& text);

// Upper-case hexadecimal with hyphens, no braces.
QString uuidText(const QUuid& id);

// The earliest representable date; what an event without a timestamp is given.
QDateTime distantPast();

namespace json {

std::string text(const QString& s);
QString string(const Json& value);  // throws DecodingError unless value is a string

// Member access that throws DecodingError naming the key when it is missing or mistyped.
const Json& member(const Json& object, const char* key);
QString stringMember(const Json& object, const char* key);
bool boolMember(const Json& object, const char* key);
double doubleMember(const Json& object, const char* key);
qint64 integerMember(const Json& object, const char* key);
quint64 unsignedMember(const Json& object, const char* key);
QDateTime dateMember(const Json& object, const char* key);
QUuid uuidMember(const Json& object, const char* key);

}  // namespace json

}  // namespace tarvel
