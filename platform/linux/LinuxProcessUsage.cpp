/*
 * Reads one process's CPU time and resident memory from its stat and status files, giving a
 * reading only when both can be had. The constructor settles the tick rate, cpuTicks sums the two
 * times, and read scales that sum to nanoseconds before it loads the status file into the same
 * buffer.
 */
#include "platform/linux/LinuxProcessUsage.h"

#include "platform/linux/SystemFiles.h"

#include <unistd.h>

#include <limits>

namespace tarvel {

LinuxProcessUsage::LinuxProcessUsage(QString root, long clockTicksPerSecond)
    : m_root(std::move(root)), m_ticksPerSecond(clockTicksPerSecond > 0 ? clockTicksPerSecond : ::sysconf(_SC_CLK_TCK))
{
    // sysconf returns -1 on failure, and read divides by this rate, so it must end up positive.
    if (m_ticksPerSecond <= 0)
        m_ticksPerSecond = 100;
}

std::optional<quint64> LinuxProcessUsage::cpuTicks(std::string_view stat)
{
    // utime and stime are fields 14 and 15.
    auto rest = linux_files::processStatFrom(stat, 14);
    if (!rest)
        return std::nullopt;
    const auto user = linux_files::takeUnsigned(*rest);
    const auto system = linux_files::takeUnsigned(*rest);
    // Tested by subtraction, because the unsigned sum itself would wrap around unnoticed.
    if (!user || !system || *user > std::numeric_limits<quint64>::max() - *system)
        return std::nullopt;
    return *user + *system;
}

std::optional<ProcessUsageReading> LinuxProcessUsage::read(qint64 processIdentifier)
{
    if (processIdentifier <= 0)
        return std::nullopt;
    const std::string folder = linux_files::underRoot(m_root, "proc/" + std::to_string(processIdentifier));
    const auto stat = linux_files::readFile(folder + "/stat", m_buffer);
    if (!stat)
        return std::nullopt;
    const auto ticks = cpuTicks(*stat);
    if (!ticks)
        return std::nullopt;
    // Ticks to nanoseconds without overflow for any realistic tick rate.
    const quint64 perSecond = quint64(m_ticksPerSecond);
    // Whole seconds and leftover ticks are scaled apart: 250 ticks at 100 per second give
    // 2,000,000,000 + 500,000,000 ns.
    const quint64 cpuTime = (*ticks / perSecond) * 1'000'000'000ULL + (*ticks % perSecond) * 1'000'000'000ULL / perSecond;

    const auto status = linux_files::readFile(folder + "/status", m_buffer);
    if (!status)
        return std::nullopt;
    // Same "Key:   1234 kB" form as meminfo.
    const auto resident = linux_files::meminfoBytes(*status, "VmRSS");
    if (!resident)
        return std::nullopt;
    return ProcessUsageReading{cpuTime, *resident};
}

}  // namespace tarvel
