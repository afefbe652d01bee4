#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace tarvel {

// Keeps keys in declaration order and 64-bit unsigned integers exact.
using Json = nlohmann::ordered_json;

// A JSON value that does not have the form a record expects.
class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
