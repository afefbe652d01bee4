#include "app/link/MonitorAPIBody.h"

#include "app/core/texts/JsonEncoding.h"
#include "app/link/MonitorAPIProtocol.h"

#include <algorithm>
#include <cstring>

namespace tarvel {

namespace {

// The written length of the escape at `at` (a backslash): "\uD83D\uDE00", a surrogate pair,
// is one character and is never parted; any other escape is two bytes, or six for "\u".
qsizetype escapeLength(const char* text, qsizetype at, qsizetype size)
{
    const auto isU = [&](qsizetype i) { return i + 6 <= size && text[i] == '\\' && text[i + 1] == 'u'; };
    if (!isU(at))
        return std::min<qsizetype>(2, size - at);
    const auto highSurrogate = [&](qsizetype i) {
        const char c = text[i + 3];
        return (text[i + 2] == 'd' || text[i + 2] == 'D') &&
               (c == '8' || c == '9' || c == 'a' || c == 'b' || c == 'A' || c == 'B');
    };
    return highSurrogate(at) && isU(at + 6) ? 12 : 6;
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

void cutLongStrings(QByteArray& text, qsizetype maximumBytes)
{
    // A read-only pass first: a body without a long string is neither copied nor written.
    const char* const begin = text.constData();
    const qsizetype size = text.size();
    qsizetype first = -1;
    for (qsizetype r = 0, start = -1; r < size && first < 0; ++r) {
        if (start < 0) {
            if (begin[r] == '"')
                start = r + 1;
        } else if (begin[r] == '"') {
            start = -1;
        } else if (r - start >= maximumBytes) {
            first = start;
        } else if (begin[r] == '\\') {
            ++r;
        }
    }
    if (first < 0)
        return;
    // Then each string is copied down over what was dropped before it, up to its limit.
    char* const d = text.data();
    qsizetype r = first - 1, w = first - 1;  // at the opening quote of the first long string
    bool inString = false;
    while (r < size) {
        if (!inString) {
            inString = d[r] == '"';
            d[w++] = d[r++];
            continue;
        }
        const qsizetype start = w;
        while (r < size && d[r] != '"') {
            const qsizetype length = d[r] == '\\' ? escapeLength(d, r, size) : 1;
            if (w - start + length > maximumBytes)
                break;
            std::memmove(d + w, d + r, length);
            w += length;
            r += length;
        }
        if (r < size && d[r] != '"') {
            // Cut: a character begun and not ended is dropped whole, then the rest up to the
            // closing quote; an escape is skipped as one, so an escaped quote does not end it.
            while (w > start && isContinuation(d[r]) && isContinuation(d[w - 1]))
                --w;
            if (w > start && isContinuation(d[r]) && (static_cast<unsigned char>(d[w - 1]) & 0xC0) == 0xC0)
                --w;
            while (r < size && d[r] != '"')
                r += d[r] == '\\' ? 2 : 1;
        }
        if (r < size)
            d[w++] = d[r++];  // the closing quote
        inString = false;
    }
    text.truncate(w);
}

std::optional<QByteArray> encodeJsonBody(const Json& body)
{
    return encodeFiniteJson(body);
}

Json parseJsonBody(QByteArray text)
{
    cutLongStrings(text, wireJsonLimits.maximumStringBytes);
    return parseBoundedJson(text.constBegin(), text.constEnd());
}

QByteArray errorBody(const QString& code)
{
    Json body = Json::object();
    body[monitor_api::errorMember] = json::text(code);
    return encodeJsonBody(body).value_or(QByteArrayLiteral("{}"));
}

QByteArray releaseBody()
{
    Json body = Json::object();
    body["released"] = "true";
    return *encodeJsonBody(body);
}

}  // namespace tarvel
