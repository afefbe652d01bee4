#pragma once

#include "platform/ProcessTable.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tarvel {

// What a sampler knows of the process table between requests. The table is listed at most
// once every `rereadSeconds`, and that one listing, with the short name it reads of each
// process, serves every request until then, whichever application it looks for. Only a
// process whose short name can be one the sampler watches is read further, and what is read
// of it (full name, first argument, version) is kept for as long as the same process, by id
// and start time, keeps that name.
class ProcessCensus {
public:
    // Whether a process can be one the sampler watches, by its lower-case short name and
    // whether the kernel cut that name.
    using Filter = std::function<bool(const QString& shortName, bool nameIsCut)>;

    ProcessCensus(ProcessTable& processes, double rereadSeconds);

    // Whether a process with this lower-case short name can be named one of `names` or a
    // name beginning with one of `prefixes`: a cut name is the start of the real one.
    template <typename Names>
    static bool mayBeNamed(const QString& shortName, bool nameIsCut, const Names& names, const Names& prefixes)
    {
        for (const QString& name : names) {
            if (nameIsCut ? name.startsWith(shortName) : name == shortName)
                return true;
        }
        for (const QString& prefix : prefixes) {
            if (shortName.startsWith(prefix) || (nameIsCut && prefix.startsWith(shortName)))
                return true;
        }
        return false;
    }

    // The ids of the processes of the latest listing that pass the filter, in id order. A
    // process started since that listing is found by the first request after it expires; one
    // that has ended since fails its further reads.
    std::vector<qint64> candidates(const QDateTime& now, const Filter& filter);

    // Of a candidate of the last listing: its lower-case name, completed past the kernel's
    // cut where the command line allows.
    std::optional<QString> name(qint64 pid);
    QString firstArgument(qint64 pid);
    std::optional<QString> applicationVersion(qint64 pid);

private:
    struct Known {
        std::optional<ProcessStatus> status;  // none: unreadable when last tried
        QString lowerShortName;
        std::optional<std::optional<QString>> name;
        std::optional<QString> firstArgument;
        std::optional<std::optional<QString>> version;
    };

    bool listingIsCurrent(const QDateTime& now) const;
    void list(const QDateTime& now);

    ProcessTable& m_processes;
    double m_rereadSeconds;
    std::optional<QDateTime> m_listedAt;
    std::vector<qint64> m_listed;  // in id order
    std::unordered_map<qint64, Known> m_known;
};

}  // namespace tarvel
