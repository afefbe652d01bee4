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

std::vector<qint64> ProcessCensus::candidates(const QDateTime& now, const Filter& filter)
{
    if (!listingIsCurrent(now))
        list(now);
    std::vector<qint64> found;
    for (const qint64 pid : m_listed) {
        const Known& entry = m_known.at(pid);
        if (entry.status && filter(entry.lowerShortName, entry.status->nameIsCut))
            found.push_back(pid);
    }
    return found;
}

void ProcessCensus::list(const QDateTime& now)
{
    std::vector<ProcessListing> listing = m_processes.processes();
    std::sort(listing.begin(), listing.end(), [](const ProcessListing& a, const ProcessListing& b) { return a.pid < b.pid; });

    std::unordered_map<qint64, Known> known;
    known.reserve(listing.size());
    m_listed.clear();
    m_listed.reserve(listing.size());
    for (const ProcessListing& process : listing) {
        if (known.contains(process.pid))
            continue;
        // Every listing reads each short name anew: the previous one is at least
        // `rereadSeconds` old, long enough for an exec to have renamed the process.
        Known entry;
        entry.status = m_processes.status(process.pid);
        if (entry.status)
            entry.lowerShortName = entry.status->shortName.toLower();
        // What was read further stays true while the same process keeps the same name.
        const auto previous = m_known.find(process.pid);
        if (previous != m_known.end() && entry.status && previous->second.status
            && previous->second.status->startTicks == entry.status->startTicks
            && previous->second.status->shortName == entry.status->shortName) {
            entry.name = std::move(previous->second.name);
            entry.firstArgument = std::move(previous->second.firstArgument);
            entry.version = std::move(previous->second.version);
        }
        known.emplace(process.pid, std::move(entry));
        m_listed.push_back(process.pid);
    }
    m_known = std::move(known);
    m_listedAt = now;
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
