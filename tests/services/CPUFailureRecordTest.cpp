// Parsing of one failure report: which texts name a CPU failure, which dates read, which
// identifier a report gets.
#include "services/ai-process-sampler/CPUFailureRecord.h"

#include <QCryptographicHash>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// Expected times are built in UTC because the reports carry various offsets, and QDateTime
// compares the instant rather than the written form.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

TEST(CPUFailureRecordParsing, ReportsNameTheirReasonDateAndId)
{
    const QString incident = QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b");
    struct Case {
        const char* name;
        QByteArray data;
        // Decides whether plain text is accepted. With true, text holding "panic(" and a Date/Time
        // line is read; with false, the same kind of text gives no record.
        bool isPanicFile;
        // Empty when the report must be refused as a whole; there is no record with only some of
        // its parts.
        std::optional<CPUFailureRecord> expected;
    };
    // Each case is parsed under the name report.ips, so this is the id expected wherever the
    // report carries no usable incident id.
    const QUuid fileId = CPUFailureRecord::stableID(QStringLiteral("report.ips"));
    // Reports are a JSON header line, a line feed and a JSON body, though a single object is read
    // too. Offsets are worked into UTC: 09:00 at +09:00 is 00:00, 08:00 at -0130 is 09:30, and
    // 03:04:05.678 at +0900 on 2 January is 18:04:05.678 on 1 January. The bug type may be a
    // string, a number or absent, but 211 is refused even though its text names a watchdog.
    const Case cases[] = {
        {"watchdog in the body",
         R"({"bug_type":"210","timestamp":"2026-06-01 08:00:00.00 +0000"})" "\n"
         R"({"panicString":"panic(cpu 1 caller 0x1): AP watchdog expired"})",
         false, std::nullopt},  // two fraction digits are none of the four forms
        {"watchdog in the body, three fraction digits",
         R"({"bug_type":"210","timestamp":"2026-06-01 08:00:00.250 +0000"})" "\n"
         R"({"panicString":"panic(cpu 1 caller 0x1): AP watchdog expired"})",
         false, CPUFailureRecord{fileId, utc(2026, 6, 1, 8, 0, 0, 250), QStringLiteral("watchdog")}},
        {"both patterns: watchdog wins",
         R"({"bug_type":210,"timestamp":"2026-06-01T09:00:00+09:00"})" "\n"
         R"({"panicString":"CATERR detected; CPU 3 not responding"})",
         false, CPUFailureRecord{fileId, utc(2026, 6, 1, 0, 0, 0), QStringLiteral("watchdog")}},
        {"machine check only, date from the body",
         R"({"bug_type":"210"})" "\n" R"({"panicString":"CPU machine check","date":"2026-06-01T08:00:00.5Z"})",
         false, CPUFailureRecord{fileId, utc(2026, 6, 1, 8, 0, 0, 500), QStringLiteral("machineCheck")}},
        {"digits run into the words",
         R"({"bug_type":"210","timestamp":"2026-06-01T08:00:00Z"})" "\n" R"({"panicString":"CPU12not responding"})",
         false, std::nullopt},
        {"blank between number and words",
         R"({"bug_type":"210","timestamp":"2026-06-01T08:00:00Z"})" "\n" R"({"panicString":"CPU 12 not responding"})",
         false, CPUFailureRecord{fileId, utc(2026, 6, 1, 8, 0, 0), QStringLiteral("watchdog")}},
        {"other report type", R"({"bug_type":"211","timestamp":"2026-06-01T08:00:00Z","panicString":"AP watchdog expired"})",
         false, std::nullopt},
        {"panic string in the header, lower-case incident id",
         R"({"timestamp":"2026-06-01 08:00:00 -0130","panicString":"machine check exception","incident_id":")" +
             incident.toUtf8() + R"("})",
         false, CPUFailureRecord{QUuid::fromString(incident), utc(2026, 6, 1, 9, 30, 0), QStringLiteral("machineCheck")}},
        {"incident ids that are no plain UUID give the file's id",
         R"({"timestamp":"2026-06-01T08:00:00Z","incident_id":"not-a-uuid"})" "\n"
         R"({"panicString":"hard LOCKUP on cpu 2","incident":"{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"})",
         false, CPUFailureRecord{fileId, utc(2026, 6, 1, 8, 0, 0), QStringLiteral("watchdog")}},
        {"incident of the body",
         R"({"timestamp":"2026-06-01T08:00:00Z"})" "\n"
         R"({"panicString":"CPU 2 unresponsive","incident":")" + incident.toUpper().toUtf8() + R"("})",
         false, CPUFailureRecord{QUuid::fromString(incident), utc(2026, 6, 1, 8, 0, 0), QStringLiteral("watchdog")}},
        {"plain panic file with a date line",
         "Kernel text\npanic(cpu 0 caller 0xff): CPU 1 failed to respond\nDate/Time:\t 2025-01-02 03:04:05.678 +0900  \n",
         true, CPUFailureRecord{fileId, utc(2025, 1, 1, 18, 4, 5, 678), QStringLiteral("watchdog")}},
        {"plain text without panic(", "CPU 1 failed to respond\nDate/Time: 2025-01-02 03:04:05.678 +0900\n", true,
         std::nullopt},
        {"plain panic text in an ips file", "panic(cpu 0): CPU 1 failed to respond\nDate/Time: 2025-01-02 03:04:05 +0900\n",
         false, std::nullopt},
        {"no date", R"({"bug_type":"210"})" "\n" R"({"panicString":"AP watchdog expired"})", false, std::nullopt},
        {"a date that does not exist",
         R"({"timestamp":"2026-02-30T08:00:00Z","panicString":"AP watchdog expired"})", false, std::nullopt},
        {"not UTF-8", QByteArray("{\"panicString\":\"AP watchdog expired\xff\"}"), false, std::nullopt},
        {"CRLF does not split the header",
         "{\"timestamp\":\"2026-06-01T08:00:00Z\",\r\n\"panicString\":\"CPU 0 hanged\"}", false,
         CPUFailureRecord{fileId, utc(2026, 6, 1, 8, 0, 0), QStringLiteral("watchdog")}},
    };
    for (const Case& entry : cases) {
        // Failures inside the loop share one source line, so the trace is what tells the cases
        // apart.
        SCOPED_TRACE(entry.name);
        const auto record = CPUFailureRecord::parse(entry.data, QStringLiteral("report.ips"), entry.isPanicFile);
        // The parsed time is printed with its milliseconds, which shows a lost fraction or a
        // wrongly applied offset at once.
        EXPECT_EQ(record, entry.expected) << (record ? record->timestamp.toString(Qt::ISODateWithMs).toStdString() : "none");
    }
}

TEST(CPUFailureRecordParsing, LinuxKernelWordingsNameTheirReason)
{
    struct Case {
        const char* text;
        // Empty for kernel lines that must not count as a CPU failure, even if they hold a word
        // such as "watchdog" or "Machine Check".
        std::optional<QString> reason;
    };
    // Small differences in wording decide. "Machine Check: 0" gives nothing while "Machine Check
    // Exception: 5" is a machine check, and "watchdog did not stop!" has the word watchdog but
    // reports no lockup. A looser pattern would turn such routine lines into failures.
    const Case cases[] = {
        {"watchdog: BUG: soft lockup - CPU#3 stuck for 23s! [kworker/3:1:123]", QStringLiteral("watchdog")},
        {"NMI watchdog: Watchdog detected hard LOCKUP on cpu 3", QStringLiteral("watchdog")},
        // Corrected errors are logged under the same heading; only the fatal forms count.
        {"mce: [Hardware Error]: CPU 0: Machine Check: 0 Bank 4: b200000000070f0f", std::nullopt},
        {"mce: [Hardware Error]: Machine check events logged", std::nullopt},
        {"mce: [Hardware Error]: CPU 1: Machine Check Exception: 5 Bank 0: b200000000070f0f", QStringLiteral("machineCheck")},
        {"Kernel panic - not syncing: Fatal machine check", QStringLiteral("machineCheck")},
        {"Kernel panic - not syncing: Machine check from unknown source", QStringLiteral("machineCheck")},
        {"usb 1-1: new high-speed USB device number 2", std::nullopt},
        {"watchdog: watchdog0: watchdog did not stop!", std::nullopt},
        {"Machine check events logged", std::nullopt},
        // A lockup that ends in a machine-check panic is the lockup.
        {"Kernel panic - not syncing: Fatal machine check\nwatchdog: BUG: soft lockup - CPU#3 stuck for 23s!",
         QStringLiteral("watchdog")},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.text);
        // reasonIn is called on the bare text, so neither JSON, a date nor "panic(" is needed for
        // a reason to be found.
        EXPECT_EQ(CPUFailureRecord::reasonIn(QString::fromUtf8(entry.text)), entry.reason);
    }
}

TEST(CPUFailureRecordParsing, StableIdsAreTheDigestsFirstSixteenBytes)
{
    const QUuid id = CPUFailureRecord::stableID(QStringLiteral("report.ips"));
    // The id depends on the name alone. A random part would make the same report look new each
    // time it is read.
    EXPECT_EQ(id, CPUFailureRecord::stableID(QStringLiteral("report.ips")));
    EXPECT_NE(id, CPUFailureRecord::stableID(QStringLiteral("report2.ips")));
    // All 16 bytes must match the first half of the 32-byte SHA-256 digest. Setting the usual UUID
    // version and variant bits would change the ids and break this.
    EXPECT_EQ(id.toRfc4122(),
              QCryptographicHash::hash(QByteArrayLiteral("report.ips"), QCryptographicHash::Sha256).left(16));
    const QString text = CPUFailureRecord::uuidText(id);
    // 32 hexadecimal digits and 4 hyphens make 36 characters, so there is no room for the braces
    // QUuid::toString adds by default.
    EXPECT_EQ(text.size(), 36);
    EXPECT_EQ(text, text.toUpper());
    // Lower-case input is accepted and upper case comes out, so one incident has one spelling
    // however its report wrote it.
    EXPECT_EQ(CPUFailureRecord::uuidText(*CPUFailureRecord::uuidFromText(QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"))),
              QStringLiteral("6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B"));
    // QUuid::fromString would accept the braces, so uuidFromText has to check the form itself. The
    // same braced text in the table above makes the report fall back to its file's id.
    EXPECT_FALSE(CPUFailureRecord::uuidFromText(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}")));
}

}  // namespace
}  // namespace tarvel
