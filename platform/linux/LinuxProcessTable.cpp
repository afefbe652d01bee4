#include "platform/linux/LinuxProcessTable.h"

#include "platform/linux/PackageVersion.h"
#include "platform/linux/SystemFiles.h"

#include <QFile>

#include <charconv>
#include <dirent.h>
#include <unistd.h>

namespace tarvel {

namespace {

// The kernel keeps 16 bytes of a name, the last one its terminating zero.
constexpr std::size_t cutNameLength = 15;

std::string_view withoutNewline(std::string_view text)
{
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    return text;
}

}  // namespace

LinuxProcessTable::LinuxProcessTable(QString root)
    : m_root(std::move(root)),
      m_procPath(linux_files::underRoot(m_root, "proc")),
      m_ticksPerSecond(quint64(qMax(1L, ::sysconf(_SC_CLK_TCK))))
{
}

const std::string& LinuxProcessTable::pidPath(qint64 pid, std::string_view file)
{
    // The folder stays at the front of the buffer: every listing builds a path per process.
    char digits[24];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), pid);
    if (m_path.size() <= m_procPath.size()) {
        m_path.assign(m_procPath);
        m_path += '/';
    }
    m_path.resize(m_procPath.size() + 1);
    m_path.append(digits, error == std::errc() ? end : digits);
    m_path += '/';
    m_path += file;
    return m_path;
}

std::vector<ProcessListing> LinuxProcessTable::processes()
{
    std::vector<ProcessListing> listing;
    DIR* folder = ::opendir(m_procPath.c_str());
    if (!folder)
        return listing;
    while (const dirent* entry = ::readdir(folder)) {
        if (const auto pid = linux_files::processIdOf(entry->d_name))
            listing.push_back({*pid, quint64(entry->d_ino)});
    }
    ::closedir(folder);
    return listing;
}

std::optional<ProcessStatus> LinuxProcessTable::status(qint64 pid)
{
    // comm rather than stat: every listing reads it of every process, and the kernel makes
    // it by copying the name, where stat walks the process's threads for its times.
    // A workqueue worker's name carries its queue past the 15 bytes (the kernel's 64 at most).
    char storage[80];
    const auto comm = linux_files::readFileInto(pidPath(pid, "comm").c_str(), storage, sizeof storage);
    if (!comm)
        return std::nullopt;
    const std::string_view name = withoutNewline(*comm);
    if (name.empty())
        return std::nullopt;
    return ProcessStatus::of(name, name.size() == cutNameLength);
}

std::optional<QString> LinuxProcessTable::processName(qint64 pid)
{
    const auto comm = linux_files::readFile(pidPath(pid, "comm"), m_buffer);
    if (!comm)
        return std::nullopt;
    const std::string name(withoutNewline(*comm));
    if (name.empty())
        return std::nullopt;
    if (name.size() == cutNameLength) {
        if (const auto cmdline = linux_files::readFile(pidPath(pid, "cmdline"), m_buffer)) {
            std::string_view program = linux_files::nulSeparatedField(*cmdline, 0);
            program = program.substr(program.rfind('/') == std::string_view::npos ? 0 : program.rfind('/') + 1);
            if (program.size() > name.size() && program.substr(0, name.size()) == name)
                return QString::fromUtf8(program.data(), qsizetype(program.size()));
        }
    }
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

QString LinuxProcessTable::firstArgument(qint64 pid)
{
    const auto cmdline = linux_files::readFile(pidPath(pid, "cmdline"), m_buffer);
    if (!cmdline)
        return {};
    const std::string_view argument = linux_files::nulSeparatedField(*cmdline, 1);
    return QString::fromUtf8(argument.data(), qsizetype(argument.size()));
}

std::optional<ProcessUsage> LinuxProcessTable::usage(qint64 pid)
{
    ProcessUsage usage;
    {
        const auto stat = linux_files::readFile(pidPath(pid, "stat"), m_buffer);
        if (!stat)
            return std::nullopt;
        // utime and stime are fields 14 and 15.
        auto rest = linux_files::processStatFrom(*stat, 14);
        if (!rest)
            return std::nullopt;
        const auto user = linux_files::takeUnsigned(*rest);
        const auto system = linux_files::takeUnsigned(*rest);
        if (!user || !system)
            return std::nullopt;
        const quint64 ticks = *user + *system;
        usage.cpuTimeNanoseconds = quint64((unsigned __int128)ticks * 1'000'000'000u / m_ticksPerSecond);
    }
    const auto status = linux_files::readFile(pidPath(pid, "status"), m_buffer);
    if (!status)
        return std::nullopt;
    for (std::string_view key : {"RssAnon", "RssShmem", "VmSwap"})
        usage.footprintBytes += linux_files::meminfoBytes(*status, key).value_or(0);
    return usage;
}

std::optional<QString> LinuxProcessTable::applicationVersion(qint64 pid)
{
    std::string folder = pidPath(pid, "");  // a copy: packageVersion builds paths of its own
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return packageVersion(folder, m_buffer);
}

}  // namespace tarvel
