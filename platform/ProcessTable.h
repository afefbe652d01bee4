#pragma once

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tarvel {

// What the samplers read of one process.
struct ProcessUsage {
    quint64 cpuTimeNanoseconds = 0;  // user plus system time so far
    quint64 footprintBytes = 0;      // memory only this process holds: anonymous, shared-memory and swapped pages
};

// One process in a listing of the table: its id and the listing's number for its entry,
// which a new process under the same id gets anew: with the id it names one process.
struct ProcessListing {
    qint64 pid = 0;
    quint64 entry = 0;
};

// What one cheap read tells of a process: enough to decide whether it can be of interest.
// Every listing reads it of every process, so the name stays in its bytes, held in place:
// most listings find it unchanged and need no text made of it.
struct ProcessStatus {
    // A process's name is at most 15 bytes; a workqueue worker's carries its queue further.
    static constexpr std::size_t longestName = 63;

    std::array<char, longestName> nameBytes {};
    std::uint8_t nameLength = 0;
    bool nameIsCut = false;   // all 15 bytes used, so the real name may be longer

    // As the kernel keeps it: UTF-8, cut at `longestName` bytes.
    std::string_view shortNameBytes() const { return {nameBytes.data(), nameLength}; }
    QString shortName() const { return QString::fromUtf8(nameBytes.data(), nameLength); }
    static ProcessStatus of(std::string_view name, bool nameIsCut)
    {
        ProcessStatus status;
        status.nameLength = std::uint8_t(std::min(name.size(), longestName));
        std::copy_n(name.data(), status.nameLength, status.nameBytes.data());
        status.nameIsCut = nameIsCut;
        return status;
    }
};

// The system's process table. A process may end between any two calls; a call about a
// process that is gone or cannot be read gives nothing.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;

    // The processes running now, without reading any of them.
    virtual std::vector<ProcessListing> processes() = 0;
    // The process's short name, from a single small read.
    virtual std::optional<ProcessStatus> status(qint64 pid) = 0;
    // The process's name, as long as the system keeps it.
    virtual std::optional<QString> processName(qint64 pid) = 0;
    // The argument after the program name; empty when there is none.
    virtual QString firstArgument(qint64 pid) = 0;
    virtual std::optional<ProcessUsage> usage(qint64 pid) = 0;
    // The version of the package the process was started from, as far as the system records
    // one; none otherwise.
    virtual std::optional<QString> applicationVersion(qint64 pid) = 0;
};

}  // namespace tarvel
