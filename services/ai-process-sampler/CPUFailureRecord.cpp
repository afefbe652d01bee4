/*
 * Turns the bytes of one report file into a CPU failure record, or into nothing. parse leads the
 * way: it decodes the bytes, splits off the header line, reads both parts as JSON, then needs in
 * turn a panic text, a reason in it and a date, and gives up at the first of these it cannot get.
 * Only the id has a fallback that cannot fail. The functions keep no state between calls apart
 * from their compiled patterns. The kernel log and pstore readers call reasonIn and stableID
 * directly, so a change to either reaches their records too.
 */
#include "services/ai-process-sampler/CPUFailureRecord.h"

#include "platform/SamplingServices.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>

#include <cmath>

namespace tarvel {

namespace {

// The platform's own wordings, and the Linux kernel's: a soft or hard lockup is a CPU
// that stopped responding; "[Hardware Error]" lines report machine checks.
const QRegularExpression& watchdogPattern()
{
    // The CPU number is optional: "CPU 3 not responding" and "CPU not responding" both match.
    static const QRegularExpression pattern(QStringLiteral(
        "(?i)\\bAP watchdog expired\\b|\\bCPU\\s*[0-9]*\\s+(?:failed to respond|not responding|unresponsive|hang(?:ed)?)\\b"
        "|\\bsoft lockup\\b|\\bhard LOCKUP\\b"));
    return pattern;
}

const QRegularExpression& machineCheckPattern()
{
    // The hardware error tag and "machine check" must stand on the same line, since the gap
    // between them excludes line breaks.
    static const QRegularExpression pattern(QStringLiteral(
        "(?i)\\bmachine check exception\\b|\\bCPU\\s+machine check\\b|\\bCATERR\\b"
        "|\\[Hardware Error\\]:[^\\n]*\\bmachine check\\b"));
    return pattern;
}

const QRegularExpression& dateLinePattern()
{
    static const QRegularExpression pattern(QStringLiteral("(?m)^Date/Time:\\s*([^\\r\\n]+)"));
    return pattern;
}

// Malformed JSON, or JSON that is not an object, becomes an empty object, so lookups in it simply
// find no key.
QJsonObject objectOf(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

// The text form of a JSON value as the report type is compared in: a whole number without
// a fraction, a string as it is.
QString textForm(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The bound keeps the cast to qint64 in range. The number 210 becomes "210", so parse
        // accepts it just like the string.
        if (std::floor(number) == number && std::abs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return QString();
}

// An empty string counts as present, so parse does not move on to its next source for that value.
std::optional<QString> stringAt(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

}  // namespace

std::optional<QString> CPUFailureRecord::decodeUTF8(const QByteArray& bytes)
{
    // Stateless makes a character cut off at the end an error instead of holding it for a next
    // call; failureReport relies on this when it retries a full head with fewer bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::pair<QString, std::optional<QString>> CPUFailureRecord::splitFirstLine(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "a\r\nb\nc" splits into "a\r\nb" and "c". A text that ends at its break yields an empty
        // second part, not none.
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            return {text.left(i), text.mid(i + 1)};
    }
    return {text, std::nullopt};
}

std::optional<QString> CPUFailureRecord::reasonIn(const QString& text)
{
    // The order matters: a text that names both kinds is a watchdog failure, and pstoreRecords
    // follows the same precedence across files.
    if (watchdogPattern().match(text).hasMatch())
        return sampling_services::report::watchdogReason;
    if (machineCheckPattern().match(text).hasMatch())
        return sampling_services::report::machineCheckReason;
    return std::nullopt;
}

std::optional<QDateTime> CPUFailureRecord::parseDate(const QString& text)
{
    // Internet date-time, fractional seconds optional; then the two space-separated forms with
    // a numeric offset. Every field is checked, so "2025-02-30" is no date.
    static const QRegularExpression iso(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[Tt](\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?(?:([Zz])|([+-])(\\d{2}):?(\\d{2}))$"));
    // The empty group stands where the first pattern captures Z, so the sign, hours and minutes
    // are groups 9 to 11 in both.
    static const QRegularExpression spaced(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{3}))? ()([+-])(\\d{2})(\\d{2})$"));
    for (const QRegularExpression* pattern : {&iso, &spaced}) {
        const auto match = pattern->match(text);
        if (!match.hasMatch())
            continue;
        const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        const int hour = match.captured(4).toInt(), minute = match.captured(5).toInt();
        const int second = match.captured(6).toInt();
        // The first pattern that matches decides: a field out of range ends the parse without
        // trying the other form. A leap second, 60, is refused as well.
        if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
        int milliseconds = 0;
        // Pads, then cuts without rounding: ".5" gives 500 and ".123456" gives 123.
        if (const QString fraction = match.captured(7); !fraction.isEmpty())
            milliseconds = (fraction + QStringLiteral("00")).left(3).toInt();
        int offsetSeconds = 0;
        if (!match.captured(9).isEmpty()) {
            const int hours = match.captured(10).toInt(), minutes = match.captured(11).toInt();
            if (hours > 23 || minutes > 59)
                return std::nullopt;
            // "-0330" gives -12600. With Z the sign group is empty and the offset stays 0.
            offsetSeconds = (hours * 3600 + minutes * 60) * (match.captured(9) == u"-" ? -1 : 1);
        }
        const QDateTime local(date, QTime(hour, minute, second, milliseconds), QTimeZone(offsetSeconds));
        return local.toUTC();
    }
    return std::nullopt;
}

QUuid CPUFailureRecord::stableID(const QString& name)
{
    // The same name gives the same id on every scan. The digest has 32 bytes and a UUID takes
    // exactly 16, hence the cut.
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256);
    return QUuid::fromRfc4122(digest.left(16));
}

std::optional<QUuid> CPUFailureRecord::uuidFromText(const QString& text)
{
    // QUuid::fromString also takes text in braces, so the pattern narrows the input first.
    static const QRegularExpression plain(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

QString CPUFailureRecord::uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<CPUFailureRecord> CPUFailureRecord::parse(const QByteArray& data, const QString& fileName, bool isPanicFile)
{
    const auto text = decodeUTF8(data);
    if (!text)
        return std::nullopt;
    const auto [headerText, bodyText] = splitFirstLine(*text);
    const QJsonObject header = objectOf(headerText);
    const QJsonObject body = bodyText ? objectOf(*bodyText) : QJsonObject();
    // Only a declared type other than 210 is refused; plain panic text has an empty header and
    // passes.
    if (header.contains(u"bug_type") && textForm(header.value(u"bug_type")) != u"210")
        return std::nullopt;

    std::optional<QString> panicText = stringAt(body, QStringLiteral("panicString"));
    if (!panicText)
        panicText = stringAt(header, QStringLiteral("panicString"));
    // Without a panicString, a panic file that contains "panic(" is searched for a reason as a
    // whole.
    if (!panicText && isPanicFile && text->contains(u"panic("))
        panicText = *text;
    if (!panicText)
        return std::nullopt;
    const auto reason = reasonIn(*panicText);
    if (!reason)
        return std::nullopt;

    // The first date present is the one used: if it does not parse, the later sources are not
    // tried.
    std::optional<QString> dateText = stringAt(header, QStringLiteral("timestamp"));
    if (!dateText)
        dateText = stringAt(body, QStringLiteral("date"));
    if (!dateText)
        dateText = stringAt(header, QStringLiteral("date"));
    if (!dateText && isPanicFile) {
        const auto line = dateLinePattern().match(*text);
        if (line.hasMatch()) {
            // The capture is the whole line, so the label and the blanks around the value must go:
            // parseDate matches from start to end.
            QString value = line.captured(0);
            value.remove(QStringLiteral("Date/Time:"));
            while (!value.isEmpty() && (value.front() == u' ' || value.front() == u'\t'))
                value.remove(0, 1);
            while (!value.isEmpty() && (value.back() == u' ' || value.back() == u'\t'))
                value.chop(1);
            dateText = value;
        }
    }
    if (!dateText)
        return std::nullopt;
    const auto timestamp = parseDate(*dateText);
    if (!timestamp)
        return std::nullopt;

    std::optional<QUuid> id;
    // An incident_id that is not a plain UUID leaves the id unset, so the body's incident gets its
    // turn.
    if (const auto incident = stringAt(header, QStringLiteral("incident_id")))
        id = uuidFromText(*incident);
    if (!id) {
        if (const auto incident = stringAt(body, QStringLiteral("incident")))
            id = uuidFromText(*incident);
    }
    // Without a usable UUID the id depends on the file name alone. The record's age is not checked
    // here; failureReport does that.
    return CPUFailureRecord{id.value_or(stableID(fileName)), *timestamp, *reason};
}

}  // namespace tarvel
