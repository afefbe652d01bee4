/*
 * Describes a machine from the text files below a root folder. The constructor reads what stays
 * fixed (system version, processor, memory) and stores the paths of the files that the host name
 * and uptime calls read afresh. Missing or unusable files lead to fallbacks, some of which ask the
 * running system even when the root is another tree.
 */
#include "platform/linux/LinuxHostInfo.h"

#include "platform/linux/SystemFiles.h"

#include <QDir>
#include <QSysInfo>
#include <QThread>

#include <array>
#include <charconv>
#include <climits>
#include <unistd.h>

namespace tarvel {

using namespace linux_files;

namespace {

// Copies the text out, because the buffer given to readFile ends with this call.
std::optional<std::string> wholeFile(const std::string& path)
{
    std::string buffer;
    auto text = readFile(path, buffer);
    if (!text)
        return std::nullopt;
    return std::string(*text);
}

QString readOperatingSystemVersion(const QString& root)
{
    // os-release(5): etc/os-release, else the vendor's copy in usr/lib.
    auto osRelease = wholeFile(underRoot(root, "etc/os-release"));
    // The vendor's copy stands in for a file that cannot be read, not for one that lacks
    // PRETTY_NAME; that case gets "Linux" below.
    if (!osRelease)
        osRelease = wholeFile(underRoot(root, "usr/lib/os-release"));
    QString name;
    if (osRelease)
        name = assignmentValue(*osRelease, "PRETTY_NAME").value_or(QString());
    if (name.isEmpty())
        name = QStringLiteral("Linux");
    if (auto release = wholeFile(underRoot(root, "proc/sys/kernel/osrelease"))) {
        const QString kernel = QString::fromUtf8(release->data(), qsizetype(release->size())).trimmed();
        if (!kernel.isEmpty())
            name += QStringLiteral(" (kernel %1)").arg(kernel);
    }
    return name;
}

QString readProcessorName(const QString& root)
{
    if (auto cpuinfo = wholeFile(underRoot(root, "proc/cpuinfo"))) {
        std::string_view text = *cpuinfo;
        while (auto line = nextLine(text)) {
            // A line shorter than ten characters is compared whole and does not match.
            if (line->substr(0, 10) != "model name")
                continue;
            const std::size_t colon = line->find(':');
            if (colon == std::string_view::npos)
                continue;
            const std::string_view value = line->substr(colon + 1);
            // Also shrinks runs of blanks inside the name to one.
            const QString name = QString::fromUtf8(value.data(), qsizetype(value.size())).simplified();
            if (!name.isEmpty())
                return name;
        }
    }
    // Some architectures, ARM among them, often have no "model name" line.
    return QSysInfo::currentCpuArchitecture();
}

}  // namespace

LinuxHostInfo::LinuxHostInfo(const QString& root)
    : m_root(root),
      m_isThisMachine(QDir::cleanPath(root) == QStringLiteral("/")),
      m_machineInfoPath(underRoot(root, "etc/machine-info")),
      m_hostnamePath(underRoot(root, "etc/hostname")),
      m_uptimePath(underRoot(root, "proc/uptime")),
      m_operatingSystemVersion(readOperatingSystemVersion(root)),
      m_processorName(readProcessorName(root))
{
    std::string buffer;
    const auto stat = readFile(underRoot(root, "proc/stat"), buffer);
    // Counted before the buffer is used again for meminfo, which ends the use of the text in stat.
    const int processors = stat ? processorLineCount(*stat) : 0;
    m_processorCount = processors > 0 ? processors : std::max(1, QThread::idealThreadCount());
    if (auto meminfo = readFile(underRoot(root, "proc/meminfo"), buffer))
        m_physicalMemory = meminfoBytes(*meminfo, "MemTotal").value_or(0);
}

std::optional<QString> LinuxHostInfo::localizedHostName() const
{
    std::array<char, 4096> storage;
    const auto text = readFileInto(m_machineInfoPath.c_str(), storage.data(), storage.size());
    if (!text)
        return std::nullopt;
    auto name = assignmentValue(*text, "PRETTY_HOSTNAME");
    if (!name || name->isEmpty())
        return std::nullopt;
    return name;
}

QString LinuxHostInfo::processHostName() const
{
    // Zeroed, and gethostname gets one byte less than the size, so the last byte stays zero and
    // ends the name even if it was cut short.
    std::array<char, HOST_NAME_MAX + 1> storage{};
    if (m_isThisMachine) {
        if (::gethostname(storage.data(), storage.size() - 1) == 0)
            return QString::fromLocal8Bit(storage.data());
        return QSysInfo::machineHostName();
    }
    // A fixture tree has no running system to ask, and an unreadable file gives an empty name
    // instead of this machine's.
    const auto text = readFileInto(m_hostnamePath.c_str(), storage.data(), storage.size());
    if (!text)
        return QString();
    return QString::fromLocal8Bit(text->data(), qsizetype(text->size())).trimmed();
}

double LinuxHostInfo::systemUptime() const
{
    std::array<char, 128> storage;
    const auto text = readFileInto(m_uptimePath.c_str(), storage.data(), storage.size());
    if (!text)
        return 0;
    double seconds = 0;
    // Parsing stops at the first character that is not part of the number and ignores the locale:
    // "350.25 1200.50" gives 350.25.
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    // Written as a negation so that NaN, for which every comparison is false, is turned away along
    // with negative numbers.
    if (error != std::errc() || end == text->data() || !(seconds >= 0))
        return 0;
    return seconds;
}

}  // namespace tarvel
