#pragma once

#include "platform/Clock.h"
#include "platform/KernelLog.h"
#include "platform/SamplingServices.h"
#include "platform/ThermalPressure.h"
#include "services/ai-process-sampler/CPUFailureRecord.h"

#include <QDateTime>
#include <QMutex>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace tarvel {

// Answers "_CPUStatus": the processor's thermal pressure and the CPU failures of the last
// 12 hours. Failures come from a folder of report files in the platform's report form (when
// one is given), from the kernel's log (lockups and machine checks, one report per failure
// however often the kernel repeats its message) and from the panic logs kept by pstore. The failure sources are read at most every 300 seconds; between scans the
// same list is answered. All state sits under one lock, held for a whole request.
// Diagnostics read as available when a report folder or the kernel's log was read in full;
// the pstore archive, readable by root only as systemd keeps it, is read when it can be and
// otherwise passed over without making the rest unavailable.
class CPUSystemStatusReader {
public:
    struct Sources {
        std::unique_ptr<ThermalPressure> thermal;  // none: the level is never answered
        QString reportFolder;                      // empty: no report folder
        std::unique_ptr<KernelLog> kernelLog;      // none: the kernel's log is not read
        QString pstoreFolder;                      // empty: no pstore archive
    };

    static constexpr qint64 minimumScanIntervalSeconds = 300;
    static constexpr qint64 oldestReportSeconds = sampling_services::report::maximumAgeSeconds;
    static constexpr qint64 largestReportBytes = 2'097'152;
    static constexpr int reportsPerScan = sampling_services::report::mostSent;
    static constexpr qint64 headBytes = 8'192;
    static constexpr quint64 highestThermalLevel = 4;

    CPUSystemStatusReader(Sources sources, const Clock& clock);

    // The CPU status reply. Safe from several threads at once.
    QVariantMap payload();

    // When a pstore record's panic happened, as its file name says: an ERST record id holds
    // the seconds in its high 32 bits, an efi-pstore id is (seconds * 100 + part) * 1000 +
    // count. None for a name without a time (a ramoops record: its file's time is the panic's).
    static std::optional<QDateTime> pstorePanicTime(const QString& fileName);

private:
    void refreshReports(const QDateTime& now);
    std::vector<QVariantMap> folderReports(const QDateTime& now);
    std::optional<QVariantMap> failureReport(const QString& path, const QDateTime& now);
    std::vector<CPUFailureRecord> kernelLogRecords(const QDateTime& now);
    std::vector<CPUFailureRecord> pstoreRecords(const QDateTime& now);
    void reportUnreadablePstore(const QString& path);

    QMutex m_lock;
    Sources m_sources;
    const Clock& m_clock;
    std::optional<QDateTime> m_lastDiagnosticsRead;
    QVariantList m_reports;
    bool m_diagnosticsAvailable = false;
    bool m_pstoreUnreadableReported = false;
};

}  // namespace tarvel
