#pragma once

#include "platform/ProcessTable.h"

#include <string>

namespace tarvel {

// The process table over proc/<pid> below a root folder ("/" for this machine; tests give a
// fixture tree).
// - listing: the numeric entries of proc, with their inode numbers.
// - listing entry: the inode number of proc/<pid>, which the kernel numbers anew for a new
//   process.
// - status: proc/<pid>/comm.
// - name: proc/<pid>/comm; when the kernel cut it at 15 characters, the base name of argv[0]
//   if that begins with the cut name.
// - CPU time: utime + stime of proc/<pid>/stat (the fields after the last ")"), in nanoseconds.
// - footprint: RssAnon + RssShmem + VmSwap of proc/<pid>/status.
// - version: the version its package declares (packageVersion).
// Not thread-safe: one table per thread.
class LinuxProcessTable final : public ProcessTable {
public:
    explicit LinuxProcessTable(QString root = QStringLiteral("/"));

    std::vector<ProcessListing> processes() override;
    std::optional<ProcessStatus> status(qint64 pid) override;
    std::optional<QString> processName(qint64 pid) override;
    QString firstArgument(qint64 pid) override;
    std::optional<ProcessUsage> usage(qint64 pid) override;
    std::optional<QString> applicationVersion(qint64 pid) override;

private:
    // The path of a file of the process, built in a buffer kept for the next one.
    const std::string& pidPath(qint64 pid, std::string_view file);

    QString m_root;
    std::string m_procPath;
    quint64 m_ticksPerSecond;
    std::string m_buffer;
    std::string m_path;
};

}  // namespace tarvel
