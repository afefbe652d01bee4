#include "services/common/ProcessCensus.h"

#include <algorithm>

namespace tarvel {

ProcessCensus::ProcessCensus(ProcessTable& processes, double rereadSeconds)
    : m_processes(processes), m_rereadSeconds(rereadSeconds)
{
}

std::vector<qint64> ProcessCensus::candidates(const QDateTime& now, const Filter& filter)
{
    std::vector<ProcessListing> listing = m_processes.processes();
    std::sort(listing.begin(), listing.end(), [](const ProcessListing& a, const ProcessListing& b) { return a.pid < b.pid; });

    std::unordered_map<qint64, Known> known;
    known.reserve(listing.size());
    std::vector<qint64> found;
    for (const ProcessListing& process : listing) {
        Known entry;
        const auto previous = m_known.find(process.pid);
        const bool sameEntry = previous != m_known.end() && previous->second.entry == process.entry;
        // A clock set back reads anew rather than trusting an age it cannot tell.
        const qint64 age = sameEntry ? previous->second.readAt.msecsTo(now) : -1;
        if (sameEntry && age >= 0 && double(age) / 1000.0 < m_rereadSeconds) {
            entry = std::move(previous->second);
        } else {
            entry.entry = process.entry;
            entry.readAt = now;
            entry.status = m_processes.status(process.pid);
            if (entry.status)
                entry.lowerShortName = entry.status->shortName.toLower();
            // What was read further stays true while the same process keeps the same name.
            if (previous != m_known.end() && entry.status && previous->second.status
                && previous->second.status->startTicks == entry.status->startTicks
                && previous->second.status->shortName == entry.status->shortName) {
                entry.name = std::move(previous->second.name);
                entry.firstArgument = std::move(previous->second.firstArgument);
                entry.version = std::move(previous->second.version);
            }
        }
        if (entry.status && filter(entry.lowerShortName, entry.status->nameIsCut))
            found.push_back(process.pid);
        known.emplace(process.pid, std::move(entry));
    }
    m_known = std::move(known);
    return found;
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
