#pragma once

#include "platform/SystemMetrics.h"

#include <sys/statvfs.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvel {

// SystemMetrics over /proc, /sys and statvfs below a root folder ("/" for this machine;
// tests give a fixture tree). Each call reads one small file into a buffer kept between
// calls. Not thread-safe: one reader per thread.
class LinuxSystemMetrics final : public SystemMetrics {
public:
    explicit LinuxSystemMetrics(const QString& root = QStringLiteral("/"));

    // Per-processor "cpuN" lines of proc/stat; irq, softirq and steal count as system time,
    // iowait as idle time.
    std::optional<std::vector<ProcessorTicks>> processorTicks() override;
    // proc/net/dev byte counters; loopback is decided by IFF_LOOPBACK in
    // sys/class/net/<name>/flags (by the name "lo" when that file is missing).
    std::optional<std::vector<InterfaceCounters>> interfaceCounters() override;
    // MemTotal and MemAvailable of proc/meminfo.
    std::optional<MemoryStatistics> memoryStatistics() override;
    // SwapTotal and SwapTotal - SwapFree of proc/meminfo.
    std::optional<SwapUsage> swapUsage() override;
    // statvfs of the path below the root, counted as capacityOf counts it.
    std::optional<FileSystemCapacity> fileSystemCapacity(const QString& path) override;

    // The capacity df reports: the blocks in use, and what an unprivileged user may still
    // write. Blocks kept for root are neither, so the used fraction is df's Use% and reaches
    // 1 exactly when a user can write no more. None when the bytes overflow.
    static std::optional<FileSystemCapacity> capacityOf(const struct statvfs& attributes);

private:
    bool isLoopback(std::string_view name);
    // Two proc/meminfo sizes, the second held to at most the first.
    std::optional<std::pair<quint64, quint64>> meminfoTotalAndPart(std::string_view totalKey,
                                                                   std::string_view partKey);

    QString m_root;
    std::string m_statPath;
    std::string m_netDevPath;
    std::string m_meminfoPath;
    std::string m_buffer;
    // Loopback answers per interface name, kept for the interfaces of the last listing so
    // that sysfs is read once per new interface rather than on every pass.
    std::vector<std::pair<std::string, bool>> m_loopback;
    std::vector<std::pair<std::string, bool>> m_loopbackScratch;
};

}  // namespace tarvel
