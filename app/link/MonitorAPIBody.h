#pragma once

#include "app/core/texts/JsonSupport.h"

#include <QByteArray>
#include <QString>

#include <optional>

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

// The JSON value of a body; throws DecodingError when the text is not JSON or goes beyond
// what the records need (wireJsonLimits).
Json parseJsonBody(const QByteArray& text);

// Decodes a whole body as one record; throws DecodingError when the text is not that
// record's form (missing or mistyped key, date in another form, unknown enumeration text).
template <typename Record>
Record decodeBody(const QByteArray& text)
{
    const Json value = parseJsonBody(text);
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
