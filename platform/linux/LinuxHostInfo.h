#pragma once

#include "platform/HostInfo.h"

#include <string>

namespace tarvel {

// HostInfo from the files below a root folder ("/" for this machine; tests give a fixture
// tree). The operating system, processor and memory size are read once at construction;
// the host names and the uptime at every call, since they change while the program runs.
class LinuxHostInfo final : public HostInfo {
public:
    explicit LinuxHostInfo(const QString& root = QStringLiteral("/"));

    // PRETTY_HOSTNAME of etc/machine-info; none when absent or empty.
    std::optional<QString> localizedHostName() const override;
    // gethostname() for this machine, etc/hostname of a fixture tree.
    QString processHostName() const override;
    // PRETTY_NAME of etc/os-release (else "Linux"), with the kernel release, e.g.
    // "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64)".
    QString operatingSystemVersion() const override { return m_operatingSystemVersion; }
    // The first "model name" of proc/cpuinfo, else the processor architecture.
    QString processorName() const override { return m_processorName; }
    // Processors online (the cpuN lines of proc/stat).
    int processorCount() const override { return m_processorCount; }
    // MemTotal of proc/meminfo; 0 when unreadable.
    quint64 physicalMemory() const override { return m_physicalMemory; }
    // The first number of proc/uptime; 0 when unreadable.
    double systemUptime() const override;

private:
    QString m_root;
    bool m_isThisMachine;
    std::string m_machineInfoPath;
    std::string m_hostnamePath;
    std::string m_uptimePath;
    QString m_operatingSystemVersion;
    QString m_processorName;
    int m_processorCount = 1;
    quint64 m_physicalMemory = 0;
};

}  // namespace tarvel
