#pragma once

#include "platform/ProcessUsage.h"

#include <QString>

#include <string>
#include <string_view>

namespace tarvel {

// ProcessUsage over /proc/<pid>/stat (utime + stime) and /proc/<pid>/status (VmRSS) below a
// root folder ("/" for this machine; tests give a fixture tree). Not thread-safe.
class LinuxProcessUsage final : public ProcessUsage {
public:
    // clockTicksPerSecond: the unit of the stat times; 0 takes the system's.
    explicit LinuxProcessUsage(QString root = QStringLiteral("/"), long clockTicksPerSecond = 0);

    std::optional<ProcessUsageReading> read(qint64 processIdentifier) override;

    // utime + stime in clock ticks from the text of a stat file; none when malformed.
    static std::optional<quint64> cpuTicks(std::string_view stat);

private:
    QString m_root;
    long m_ticksPerSecond;
    std::string m_buffer;
};

}  // namespace tarvel
