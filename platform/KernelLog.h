#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

namespace tarvel {

// One message the kernel logged.
struct KernelLogMessage {
    QString text;
    QDateTime time;
    QByteArray cursor;  // names this message in its log for good
};

// The kernel's own log as the system keeps it.
class KernelLog {
public:
    virtual ~KernelLog() = default;
    // Visits the messages logged at or after since, oldest first. False when the log cannot be
    // read at all (none kept, or the user may not read it).
    virtual bool readSince(const QDateTime& since, const std::function<void(const KernelLogMessage&)>& visit) = 0;
};

}  // namespace tarvel
