#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace tarvel {

// One CPU-related failure the system recorded: a CPU watchdog that expired, a CPU that
// stopped responding or locked up ("watchdog"), or a machine check ("machineCheck").
struct CPUFailureRecord {
    QUuid id;
    QDateTime timestamp;
    QString reason;

    bool operator==(const CPUFailureRecord&) const = default;

    // A report file's whole content: a JSON header line, optionally a JSON body after it, or
    // for a panic file plain panic text. None unless it holds a CPU-related panic with a date.
    static std::optional<CPUFailureRecord> parse(const QByteArray& data, const QString& fileName, bool isPanicFile);
    // The reason a text names, if it names a CPU failure at all.
    static std::optional<QString> reasonIn(const QString& text);
    // ISO 8601 internet date-time with or without fractional seconds, then
    // "yyyy-MM-dd HH:mm:ss.SSS Z" and "yyyy-MM-dd HH:mm:ss Z" (Z as +0900).
    static std::optional<QDateTime> parseDate(const QString& text);
    // The first 16 bytes of SHA-256 of the name's UTF-8 bytes, as they are.
    static QUuid stableID(const QString& name);
    // A UUID in its plain 36-character form, in either letter case.
    static std::optional<QUuid> uuidFromText(const QString& text);
    // UUID text in upper case, without braces.
    static QString uuidText(const QUuid& id);

    // The text before the first line break and what follows it; a "\r\n" pair is one
    // character and does not break the line.
    static std::pair<QString, std::optional<QString>> splitFirstLine(const QString& text);
    // Strict UTF-8; none for bytes that are not.
    static std::optional<QString> decodeUTF8(const QByteArray& bytes);
};

}  // namespace tarvel
