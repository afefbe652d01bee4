#pragma once

#include "app/core/texts/JsonSupport.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

namespace tarvel {

// Compact JSON text of a whole body. Empty when any number in it is not finite (or the
// text cannot be written): a body is sent whole or not at all, never with such a value
// turned into null.
std::optional<QByteArray> encodeJsonBody(const Json& body);

template <typename Record>
std::optional<QByteArray> encodeBody(const Record& record)
{
    return encodeJsonBody(Json(record));
}

// Cuts, in place, every string of a JSON text whose written form runs past `maximumBytes`
// there: at a character's start, never within an escape (a surrogate pair's two escapes
// count as one), the rest up to its closing quote dropped. The parser builds a string whole
// before it is cut to the limits of what is read, twice over, so a body of a few long texts
// cost tens of megabytes to read. What is dropped is only scanned for the string's end, so
// a fault in it no longer refuses the body; the rest of the text is left for the parser.
void cutLongStrings(QByteArray& text, qsizetype maximumBytes);

// The JSON value of a body; throws DecodingError when the text is not JSON or goes beyond
// what the records need (wireJsonLimits). Its long texts are cut first (cutLongStrings):
// given the body's only reference, that is done where it lies.
Json parseJsonBody(QByteArray text);

// Decodes a whole body as one record; throws DecodingError when the text is not that
// record's form (missing or mistyped key, date in another form, unknown enumeration text).
template <typename Record>
Record decodeBody(QByteArray text)
{
    const Json value = parseJsonBody(std::move(text));
    try {
        return value.get<Record>();
    } catch (const Json::exception& e) {
        throw DecodingError(e.what());
    }
}

// {"error":"<code>"}; "{}" should even that fail to encode.
QByteArray errorBody(const QString& code);

// {"released":"true"}.
QByteArray releaseBody();

}  // namespace tarvel
