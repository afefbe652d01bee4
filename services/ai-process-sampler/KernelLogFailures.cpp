#include "services/ai-process-sampler/KernelLogFailures.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace tarvel {

namespace {

// What fails and where, in the kernel's wording: "BUG: soft lockup - CPU#3 stuck for 22s!",
// "Watchdog detected hard LOCKUP on cpu 3" (the CPU that is stuck, which need not be the one
// that noticed), "CPU 0: Machine Check Exception: …". A soft and a hard lockup of one CPU are
// two failures; a message without a CPU number is one of its kind without a CPU.
QString kindOf(const QString& text, const QString& reason)
{
    static const QRegularExpression soft(QStringLiteral("(?i)\\bsoft lockup\\b(?:\\s*-\\s*CPU#(\\d+))?"));
    static const QRegularExpression hard(QStringLiteral("(?i)\\bhard LOCKUP\\b(?:\\s+on\\s+cpu\\s+(\\d+))?"));
    static const QRegularExpression cpu(QStringLiteral("(?i)\\bCPU\\s*#?(\\d+)"));
    if (const auto match = soft.match(text); match.hasMatch())
        return QStringLiteral("soft lockup/") + match.captured(1);
    if (const auto match = hard.match(text); match.hasMatch())
        return QStringLiteral("hard lockup/") + match.captured(1);
    return reason + u'/' + cpu.match(text).captured(1);
}

}  // namespace

KernelLogFailures::KernelLogFailures(QDateTime oldest, QDateTime now, int limit)
    : m_oldest(std::move(oldest)), m_now(std::move(now)), m_limit(std::size_t(std::max(limit, 0)))
{
}

void KernelLogFailures::add(const KernelLogMessage& message)
{
    if (message.time < readFrom() || message.time > m_now)
        return;
    const std::optional<QString> reason = CPUFailureRecord::reasonIn(message.text);
    if (!reason)
        return;
    const QString kind = kindOf(message.text, *reason);
    if (const auto latest = m_latest.find(kind); latest != m_latest.end()) {
        Failure& failure = m_failures[latest->second];
        // Against the log's order, not the clock's: a clock set back between two repeats
        // does not split the failure.
        if (std::abs(failure.last.msecsTo(message.time)) <= repeatWindowSeconds * 1000) {
            failure.last = std::max(failure.last, message.time);
            return;
        }
    }
    m_failures.push_back(
        {CPUFailureRecord{CPUFailureRecord::stableID(QString::fromUtf8(message.cursor)), message.time, *reason}, kind,
         message.time});
    m_latest[kind] = m_failures.size() - 1;
    if (m_failures.size() > 2 * m_limit)
        prune(message.time);
}

void KernelLogFailures::prune(const QDateTime& time)
{
    std::vector<Failure> kept;
    for (std::size_t i = 0; i < m_failures.size(); ++i) {
        const bool newest = i + m_limit >= m_failures.size();
        if (newest || m_failures[i].last.msecsTo(time) <= repeatWindowSeconds * 1000)
            kept.push_back(std::move(m_failures[i]));
    }
    m_failures = std::move(kept);
    m_latest.clear();
    for (std::size_t i = 0; i < m_failures.size(); ++i)
        m_latest[m_failures[i].kind] = i;
}

std::vector<CPUFailureRecord> KernelLogFailures::records() const
{
    std::vector<CPUFailureRecord> records;
    for (const Failure& failure : m_failures) {
        if (failure.record.timestamp >= m_oldest)
            records.push_back(failure.record);
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const CPUFailureRecord& a, const CPUFailureRecord& b) { return a.timestamp > b.timestamp; });
    if (records.size() > m_limit)
        records.resize(m_limit);
    return records;
}

}  // namespace tarvel
