#pragma once

#include "platform/KernelLog.h"
#include "services/ai-process-sampler/CPUFailureRecord.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace tarvel {

// The CPU failures the kernel's log names, one record per failure. The kernel repeats a
// lockup's message for as long as the CPU stays stuck ("soft lockup - CPU#3 stuck for 22s!",
// then 48s, 74s …): the messages of one CPU and one kind, each following the last within
// repeatWindowSeconds, are one failure, dated by its first message and named by that
// message's cursor, so its id stays the same on every scan while the failure goes on.
class KernelLogFailures {
public:
    // The soft-lockup detector repeats after twice kernel.watchdog_thresh plus up to one of its
    // sample periods (a fifth of that): 20–24 s at the default threshold of 10 s, 120–144 s at
    // the largest, 60 s, which servers whose drivers hold a CPU for long are set to. The rest
    // is slack for journald, which stamps a kernel message when it reads it and reads late on
    // a machine with a stuck CPU. A CPU that locks up again after a longer quiet has failed
    // anew.
    static constexpr qint64 repeatWindowSeconds = 180;

    // The failures that began in [oldest, now], at most limit of them, the newest kept.
    KernelLogFailures(QDateTime oldest, QDateTime now, int limit);

    // Where reading starts: a repeat window before oldest, so that a failure that began before
    // the window is known as such and not taken for one that began with its first repeat in it.
    QDateTime readFrom() const { return m_oldest.addSecs(-repeatWindowSeconds); }
    // One message of the log, taken oldest first.
    void add(const KernelLogMessage& message);
    // The failures, newest first.
    std::vector<CPUFailureRecord> records() const;

private:
    struct Failure {
        CPUFailureRecord record;  // dated by the first message
        QString kind;             // the failure's kind and CPU
        QDateTime last;           // the latest repeat
    };

    // Keeps the newest failures and those a later message may still repeat; memory stays
    // bounded however many failures the log holds.
    void prune(const QDateTime& time);

    QDateTime m_oldest;
    QDateTime m_now;
    std::size_t m_limit;
    std::vector<Failure> m_failures;        // in the order of their first messages
    std::map<QString, std::size_t> m_latest;  // the latest failure of each kind and CPU
};

}  // namespace tarvel
