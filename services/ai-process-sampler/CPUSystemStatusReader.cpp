#include "services/ai-process-sampler/CPUSystemStatusReader.h"

#include "platform/Log.h"
#include "platform/SamplingServices.h"
#include "services/ai-process-sampler/KernelLogFailures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>
#include <map>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace tarvel {

namespace {

struct Candidate {
    QDateTime modified;
    QString path;
};

QDateTime modificationTime(const struct stat& info)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000,
                                          QTimeZone::utc());
}

bool withinWindow(const QDateTime& time, const QDateTime& now)
{
    const qint64 age = time.msecsTo(now);
    return age >= 0 && age <= CPUSystemStatusReader::oldestReportSeconds * 1000;
}

QVariantMap reportDictionary(const CPUFailureRecord& record)
{
    return {
        {sampling_services::report::id, CPUFailureRecord::uuidText(record.id)},
        {sampling_services::report::timestamp, double(record.timestamp.toMSecsSinceEpoch()) / 1000.0},
        {sampling_services::report::reason, record.reason},
    };
}

// The entries of a folder, without hidden ones; none when it cannot be listed.
std::optional<std::vector<std::pair<QString, struct stat>>> listFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return std::nullopt;
    std::vector<std::pair<QString, struct stat>> entries;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entries.emplace_back(QFile::decodeName(entry->d_name), info);
    }
    ::closedir(dir);
    return entries;
}

}  // namespace

CPUSystemStatusReader::CPUSystemStatusReader(Sources sources, const Clock& clock)
    : m_sources(std::move(sources)), m_clock(clock)
{
}

QVariantMap CPUSystemStatusReader::payload()
{
    QMutexLocker locker(&m_lock);
    QVariantMap reply;
    if (m_sources.thermal) {
        if (const auto level = m_sources.thermal->level(); level && *level <= highestThermalLevel)
            reply.insert(sampling_services::reply::thermalPressure, quint64(*level));
    }
    const QDateTime now = m_clock.now();
    // A clock set back waits until it has passed the last scan by the interval again.
    if (!m_lastDiagnosticsRead || m_lastDiagnosticsRead->msecsTo(now) >= minimumScanIntervalSeconds * 1000) {
        refreshReports(now);
        m_lastDiagnosticsRead = now;
    }
    reply.insert(sampling_services::reply::cpuFailureReports, m_reports);
    reply.insert(sampling_services::reply::diagnosticsAvailable, m_diagnosticsAvailable);
    return reply;
}

void CPUSystemStatusReader::refreshReports(const QDateTime& now)
{
    m_diagnosticsAvailable = true;
    QVariantList reports;
    // The report folder's files come first, newest file first, as scanned.
    for (QVariantMap& report : folderReports(now))
        reports.append(std::move(report));

    std::vector<CPUFailureRecord> records = kernelLogRecords(now);
    std::vector<CPUFailureRecord> panics = pstoreRecords(now);
    records.insert(records.end(), panics.begin(), panics.end());
    std::stable_sort(records.begin(), records.end(),
                     [](const CPUFailureRecord& a, const CPUFailureRecord& b) { return a.timestamp > b.timestamp; });
    for (const CPUFailureRecord& record : records) {
        if (reports.size() >= reportsPerScan)
            break;
        reports.append(reportDictionary(record));
    }
    m_reports = std::move(reports);
}

std::vector<QVariantMap> CPUSystemStatusReader::folderReports(const QDateTime& now)
{
    std::vector<QVariantMap> reports;
    if (m_sources.reportFolder.isEmpty())
        return reports;
    const auto entries = listFolder(m_sources.reportFolder);
    if (!entries) {
        m_diagnosticsAvailable = false;
        return reports;
    }
    std::vector<Candidate> candidates;
    for (const auto& [name, info] : *entries) {
        const QString extension = name.mid(name.lastIndexOf(u'.') + 1).toLower();
        if (!name.contains(u'.') || (extension != u"panic" && extension != u"ips"))
            continue;
        if (!S_ISREG(info.st_mode) || info.st_size > largestReportBytes)
            continue;
        const QDateTime modified = modificationTime(info);
        if (!withinWindow(modified, now))
            continue;
        candidates.push_back({modified, QDir(m_sources.reportFolder).filePath(name)});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
    if (candidates.size() > std::size_t(reportsPerScan))
        candidates.resize(reportsPerScan);
    for (const Candidate& candidate : candidates) {
        if (auto report = failureReport(candidate.path, now))
            reports.push_back(std::move(*report));
    }
    return reports;
}

std::optional<QVariantMap> CPUSystemStatusReader::failureReport(const QString& path, const QDateTime& now)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_diagnosticsAvailable = false;
        return std::nullopt;
    }
    const QByteArray head = file.read(headBytes);
    if (head.isEmpty())
        return std::nullopt;
    auto headText = CPUFailureRecord::decodeUTF8(head);
    // A full head may end inside a character: it is read up to its last whole one.
    for (int cut = 1; !headText && head.size() == headBytes && cut <= 3; ++cut)
        headText = CPUFailureRecord::decodeUTF8(head.chopped(cut));
    if (!headText)
        return std::nullopt;
    const QString fileName = QFileInfo(path).fileName();
    const bool isPanicFile = fileName.mid(fileName.lastIndexOf(u'.') + 1).toLower() == u"panic";
    if (!isPanicFile) {
        // Only crash reports of type 210 (a panic) are read in full.
        const QJsonDocument first = QJsonDocument::fromJson(CPUFailureRecord::splitFirstLine(*headText).first.toUtf8());
        if (!first.isObject() || !first.object().contains(u"bug_type"))
            return std::nullopt;
        const QJsonValue type = first.object().value(u"bug_type");
        const bool is210 = (type.isString() && type.toString() == u"210") || (type.isDouble() && type.toDouble() == 210);
        if (!is210)
            return std::nullopt;
    }
    if (!file.seek(0)) {
        m_diagnosticsAvailable = false;
        return std::nullopt;
    }
    const QByteArray data = file.read(largestReportBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        m_diagnosticsAvailable = false;
        return std::nullopt;
    }
    const auto record = CPUFailureRecord::parse(data, fileName, isPanicFile);
    if (!record || !withinWindow(record->timestamp, now))
        return std::nullopt;
    return reportDictionary(*record);
}

std::vector<CPUFailureRecord> CPUSystemStatusReader::kernelLogRecords(const QDateTime& now)
{
    if (!m_sources.kernelLog)
        return {};
    KernelLogFailures failures(now.addSecs(-oldestReportSeconds), now, reportsPerScan);
    const bool readable = m_sources.kernelLog->readSince(
        failures.readFrom(), [&failures](const KernelLogMessage& message) { failures.add(message); });
    if (!readable)
        m_diagnosticsAvailable = false;
    return failures.records();
}

std::vector<CPUFailureRecord> CPUSystemStatusReader::pstoreRecords(const QDateTime& now)
{
    std::vector<CPUFailureRecord> records;
    if (m_sources.pstoreFolder.isEmpty() || !QFileInfo(m_sources.pstoreFolder).isDir())
        return records;
    // systemd-pstore moves the kernel's records here: those whose names carry a record id
    // (ERST, efi-pstore) into a folder of that id's leading digits, each with a "dmesg.txt"
    // rebuilt from them, and the others (ramoops) to the top, with one "dmesg.txt" rebuilt
    // from all of them. It makes them readable by root only: what cannot be read is passed
    // over, and said once.
    std::vector<std::pair<QString, struct stat>> files;
    const auto top = listFolder(m_sources.pstoreFolder);
    if (!top) {
        reportUnreadablePstore(m_sources.pstoreFolder);
        // Nothing else was there to read.
        if (m_sources.reportFolder.isEmpty() && !m_sources.kernelLog)
            m_diagnosticsAvailable = false;
        return records;
    }
    for (const auto& [name, info] : *top) {
        if (S_ISREG(info.st_mode)) {
            files.emplace_back(name, info);
        } else if (S_ISDIR(info.st_mode)) {
            const QString folder = QDir(m_sources.pstoreFolder).filePath(name);
            if (const auto inner = listFolder(folder)) {
                for (const auto& [innerName, innerInfo] : *inner)
                    files.emplace_back(name + u'/' + innerName, innerInfo);
            } else {
                reportUnreadablePstore(folder);
            }
        }
    }
    // One report per panic, however many of its files there are: by the panic's own time.
    // Only the records are read; a rebuilt "dmesg.txt" repeats them.
    std::map<qint64, QString> reasons;
    for (const auto& [relative, info] : files) {
        const QString name = relative.mid(relative.lastIndexOf(u'/') + 1);
        if (!S_ISREG(info.st_mode) || info.st_size > largestReportBytes || !name.startsWith(u"dmesg-"))
            continue;
        // A record is never dated after its panic: one older than the window holds an older panic.
        const QDateTime modified = modificationTime(info);
        if (modified.msecsTo(now) > oldestReportSeconds * 1000)
            continue;
        // A record without a time in its name keeps the panic's time as its own, as the kernel
        // dates it and systemd-pstore keeps it.
        const QDateTime panicTime = pstorePanicTime(name).value_or(modified);
        if (!withinWindow(panicTime, now))
            continue;
        QFile file(QDir(m_sources.pstoreFolder).filePath(relative));
        if (!file.open(QIODevice::ReadOnly)) {
            reportUnreadablePstore(file.fileName());
            continue;
        }
        // The log of a crashed kernel may hold stray bytes: read it leniently.
        const auto reason = CPUFailureRecord::reasonIn(QString::fromUtf8(file.read(largestReportBytes)));
        if (!reason)
            continue;
        QString& known = reasons[panicTime.toSecsSinceEpoch()];
        // A watchdog named by any part of the panic's log wins, as it does within one text.
        if (known.isEmpty() || *reason == u"watchdog")
            known = *reason;
    }
    for (const auto& [seconds, reason] : reasons)
        records.push_back({CPUFailureRecord::stableID(QStringLiteral("pstore-%1").arg(seconds)),
                           QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()), reason});
    return records;
}

std::optional<QDateTime> CPUSystemStatusReader::pstorePanicTime(const QString& fileName)
{
    // "dmesg-<backend>-<record id>"
    static const QString prefix = QStringLiteral("dmesg-");
    const qsizetype dash = fileName.lastIndexOf(u'-');
    if (!fileName.startsWith(prefix) || dash < prefix.size())
        return std::nullopt;
    const QStringView backend = QStringView(fileName).mid(prefix.size(), dash - prefix.size());
    const QStringView digits = QStringView(fileName).mid(dash + 1);
    if (digits.isEmpty() || digits.size() > 20 || !std::all_of(digits.begin(), digits.end(), [](QChar c) {
            return c >= u'0' && c <= u'9';
        }))
        return std::nullopt;
    bool ok = false;
    const quint64 id = digits.toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    quint64 seconds = 0;
    if (backend == u"erst")
        seconds = id >> 32;  // the kernel seeds its record ids with the time in the high half
    else if (backend == u"efi" || backend == u"efi_pstore")
        seconds = id / 100'000;  // (seconds * 100 + part) * 1000 + count
    else
        return std::nullopt;
    if (seconds == 0)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), QTimeZone::utc());
}

void CPUSystemStatusReader::reportUnreadablePstore(const QString& path)
{
    if (m_pstoreUnreadableReported)
        return;
    m_pstoreUnreadableReported = true;
    qCWarning(lcServices) << "pstore のパニック記録を読めないため、読まずに進みます:" << path;
}

}  // namespace tarvel
