#include "services/common/ProcessCensus.h"

#include <algorithm>

namespace tarvel {

ProcessCensus::ProcessCensus(ProcessTable& processes, double rereadSeconds)
    : m_processes(processes), m_rereadSeconds(rereadSeconds)
{
}

bool ProcessCensus::listingIsCurrent(const QDateTime& now) const
{
    // A clock set back lists anew rather than trusting an age it cannot tell.
    const qint64 age = m_listedAt ? m_listedAt->msecsTo(now) : -1;
    return age >= 0 && double(age) / 1000.0 < m_rereadSeconds;
}

void ProcessCensus::collect(const NameIndex& index, const QString& key, bool asPrefix, std::vector<qint64>& found)
{
    for (auto it = index.lower_bound(key); it != index.end(); ++it) {
        if (asPrefix ? !it->first.startsWith(key) : it->first != key)
            break;
        found.insert(found.end(), it->second.begin(), it->second.end());
    }
}

void ProcessCensus::collectStartsOf(const QString& text, std::vector<qint64>& found) const
{
    for (qsizetype length = 0; length <= text.size(); ++length)
        collect(m_cut, text.left(length), false, found);
}

void ProcessCensus::list(const QDateTime& now)
{
    std::vector<ProcessListing> listing = m_processes.processes();
    std::sort(listing.begin(), listing.end(), [](const ProcessListing& a, const ProcessListing& b) { return a.pid < b.pid; });

    std::unordered_map<qint64, Known> known;
    known.reserve(listing.size());
    bool changed = false;
    for (const ProcessListing& process : listing) {
        if (known.contains(process.pid))
            continue;
        // Every listing reads each short name anew: the previous one is at least
        // `rereadSeconds` old, long enough for an exec to have renamed the process.
        std::optional<ProcessStatus> status = m_processes.status(process.pid);
        // What was read further stays true while the same process keeps the same name.
        const auto previous = m_known.find(process.pid);
        if (previous != m_known.end() && previous->second.entry == process.entry && status && previous->second.status
            && previous->second.status->shortName == status->shortName) {
            known.emplace(process.pid, std::move(previous->second));
            continue;
        }
        changed = true;
        Known entry;
        entry.entry = process.entry;
        entry.status = std::move(status);
        if (entry.status)
            entry.lowerShortName = entry.status->shortName.toLower();
        known.emplace(process.pid, std::move(entry));
    }
    // Every process kept, and none new: the same set as before unless one has gone.
    changed = changed || known.size() != m_known.size() || !m_listedAt;
    m_known = std::move(known);
    if (changed)
        index();
    m_listedAt = now;
}

void ProcessCensus::index()
{
    m_whole.clear();
    m_cut.clear();
    for (const auto& [pid, entry] : m_known) {
        if (entry.status)
            (entry.status->nameIsCut ? m_cut : m_whole)[entry.lowerShortName].push_back(pid);
    }
}

std::optional<QString> ProcessCensus::name(qint64 pid)
{
    const auto it = m_known.find(pid);
    if (it == m_known.end() || !it->second.status)
        return std::nullopt;
    Known& entry = it->second;
    if (!entry.name) {
        if (!entry.status->nameIsCut) {
            entry.name = entry.lowerShortName;
        } else {
            const auto full = m_processes.processName(pid);
            entry.name = full ? std::optional(full->toLower()) : std::nullopt;
        }
    }
    return *entry.name;
}

QString ProcessCensus::firstArgument(qint64 pid)
{
    const auto it = m_known.find(pid);
    if (it == m_known.end())
        return {};
    if (!it->second.firstArgument)
        it->second.firstArgument = m_processes.firstArgument(pid);
    return *it->second.firstArgument;
}

std::optional<QString> ProcessCensus::applicationVersion(qint64 pid)
{
    const auto it = m_known.find(pid);
    if (it == m_known.end())
        return std::nullopt;
    if (!it->second.version)
        it->second.version = m_processes.applicationVersion(pid);
    return *it->second.version;
}

}  // namespace tarvel
