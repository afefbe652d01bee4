/*
 * Turns the raw bytes of a request into a method, a decoded path and an optional query, and looks
 * up single items in that query. Parsing goes from UTF-8 text to request line to checked URL, and
 * the first failing stage returns an Error instead of a half-filled request. The query stays
 * encoded until queryItem has split it.
 */
#include "app/link/MonitorAPIRequest.h"

#include <QStringDecoder>
#include <QStringList>
#include <QUrl>

namespace tarvel {

namespace {

// Targets are resolved against a fixed address; only their path and query are used.
constexpr auto placeholderBase = "http://parent.invalid";

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Whether the target holds only characters a URL may hold (RFC 3986: unreserved,
// sub-delimiters, ":", "@", "/", "?", "#") with every "%" starting an escape.
bool isURLText(const QString& target)
{
    static const QString allowed = QStringLiteral("-._~!$&'()*+,;=:@/?#");
    for (qsizetype i = 0; i < target.size(); ++i) {
        const QChar c = target[i];
        if (c == u'%') {
            // "/a%2" has size 4 with "%" at 2, so 2 + 2 >= 4 rejects the cut-off escape before
            // either digit is read.
            if (i + 2 >= target.size() || !isHexDigit(target[i + 1]) || !isHexDigit(target[i + 2]))
                return false;
            i += 2;
            continue;
        }
        // The ASCII bound is needed because isLetterOrNumber also accepts letters such as "é".
        const bool alphanumeric = c.unicode() < 0x80 && c.isLetterOrNumber();
        if (!alphanumeric && !allowed.contains(c))
            return false;
    }
    return true;
}

QString decodeUTF8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy result, and converting it to QString does the work, so hasError()
    // means something only after this line.
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

}  // namespace

std::variant<MonitorAPIRequest, MonitorAPIRequest::Error> MonitorAPIRequest::parse(const QByteArray& bytes)
{
    const QString text = decodeUTF8(bytes);
    const qsizetype lineEnd = text.indexOf(QStringLiteral("\r\n"));
    const QString requestLine = lineEnd < 0 ? text : text.left(lineEnd);
    const QStringList pieces = requestLine.split(u' ', Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return Error::invalidRequest;

    const QString& target = pieces[1];
    if (!isURLText(target))
        return Error::invalidPath;
    const QUrl url(QString::fromLatin1(placeholderBase) + target, QUrl::StrictMode);
    if (!url.isValid())
        return Error::invalidPath;

    MonitorAPIRequest request;
    request.method = pieces[0];
    request.path = url.path(QUrl::FullyDecoded);
    if (url.hasQuery())
        request.query = url.query(QUrl::FullyEncoded);
    return request;
}

std::optional<std::optional<QString>> MonitorAPIRequest::queryItem(const QString& name) const
{
    if (!query || query->isEmpty())
        return std::nullopt;
    for (const QString& item : query->split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        // Decoding follows the split, so an escaped "%26" or "%3D" stays part of its name or
        // value.
        const QString itemName = QUrl::fromPercentEncoding((equals < 0 ? item : item.left(equals)).toUtf8());
        if (itemName != name)
            continue;
        // The outer optional is set and the inner one empty: the item exists without a value.
        if (equals < 0)
            return std::optional<QString>();
        return std::optional<QString>(QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8()));
    }
    return std::nullopt;
}

}  // namespace tarvel
