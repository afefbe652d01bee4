#pragma once

#include "platform/ProcessTable.h"

#include <QDateTime>
#include <QString>

#include <algorithm>

#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tarvel {

// What a sampler knows of the process table between requests. The table is listed at most
// once every `rereadSeconds`, and that one listing, with the short name it reads of each
// process, serves every request until then, whichever application it looks for. Only a
// process whose short name can be one the sampler watches is read further, and what is read
// of it (full name, first argument, version) is kept for as long as the same process, by id
// and listing entry, keeps that name. The index of names changes only by the processes that
// came, went or were renamed since the last listing.
class ProcessCensus {
public:
    ProcessCensus(ProcessTable& processes, double rereadSeconds);

    // The ids of the processes of the latest listing, in id order, whose lower-case short name
    // can be one of `names` or a name beginning with one of `prefixes` (all lower case): a
    // name cut by the kernel is the start of the real one. A process started
    // since that listing is found by the first request after it expires; one that has ended
    // since fails its further reads. Looked up by name in the listing's index: a listing holds
    // hundreds of processes and every tick asks for several applications.
    template <typename Names>
    std::vector<qint64> candidates(const QDateTime& now, const Names& names, const Names& prefixes)
    {
        if (!listingIsCurrent(now))
            list(now);
        std::vector<qint64> found;
        for (const QString& name : names) {
            collect(m_whole, name, false, found);
            collectStartsOf(name, found);
        }
        for (const QString& prefix : prefixes) {
            collect(m_whole, prefix, true, found);
            collect(m_cut, prefix, true, found);
            collectStartsOf(prefix, found);
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }

    // Of a candidate of the last listing: its lower-case name, completed past the kernel's
    // cut where the command line allows.
    std::optional<QString> name(qint64 pid);
    QString firstArgument(qint64 pid);
    std::optional<QString> applicationVersion(qint64 pid);

private:
    struct Known {
        quint64 entry = 0;
        std::optional<ProcessStatus> status;  // none: unreadable when last tried
        QString lowerShortName;
        std::optional<std::optional<QString>> name;
        std::optional<QString> firstArgument;
        std::optional<std::optional<QString>> version;
        quint64 listedIn = 0;  // the number of the last listing that held it
    };

    // Lower-case short names to the processes that bear them.
    using NameIndex = std::map<QString, std::vector<qint64>>;

    bool listingIsCurrent(const QDateTime& now) const;
    void list(const QDateTime& now);
    void addToIndex(qint64 pid, const Known& known);
    void removeFromIndex(qint64 pid, const Known& known);
    // The processes named `key`, or with `asPrefix` every name beginning with it.
    static void collect(const NameIndex& index, const QString& key, bool asPrefix, std::vector<qint64>& found);
    // The processes whose cut name is the start of `text`.
    void collectStartsOf(const QString& text, std::vector<qint64>& found) const;

    ProcessTable& m_processes;
    double m_rereadSeconds;
    std::optional<QDateTime> m_listedAt;
    quint64 m_listings = 0;
    std::unordered_map<qint64, Known> m_known;
    NameIndex m_whole;  // of the names the kernel did not cut
    NameIndex m_cut;    // of the cut ones
};

}  // namespace tarvel
