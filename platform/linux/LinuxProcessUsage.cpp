#include "platform/linux/LinuxProcessUsage.h"

#include "platform/linux/SystemFiles.h"

#include <unistd.h>

#include <limits>

namespace tarvel {

LinuxProcessUsage::LinuxProcessUsage(QString root, long clockTicksPerSecond)
    : m_root(std::move(root)), m_ticksPerSecond(clockTicksPerSecond > 0 ? clockTicksPerSecond : ::sysconf(_SC_CLK_TCK))
{
    if (m_ticksPerSecond <= 0)
        m_ticksPerSecond = 100;
}

std::optional<quint64> LinuxProcessUsage::cpuTicks(std::string_view stat)
{
    // The command name is free text in parentheses and may itself hold ") ", so the fields
    // are counted from the last closing parenthesis: state is the first, utime the 12th.
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = stat.substr(close + 1);
    for (int field = 0; field < 11; ++field) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            return std::nullopt;
        const std::size_t end = rest.find(' ', start);
        if (end == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(end);
    }
    const auto user = linux_files::takeUnsigned(rest);
    const auto system = linux_files::takeUnsigned(rest);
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
