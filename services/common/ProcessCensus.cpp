/*
 * Keeps one listing of the process table and answers name lookups from it until it expires. A new
 * listing compares each process with what was known of it, moves renamed ones in two ordered name
 * indexes, one for whole and one for cut names, and drops those that are gone. Reads by id fill an
 * entry on first use and keep even a failed result, so they need `candidates` to have listed the
 * process before.
 */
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
    // Before the first listing the age is -1, which counts as expired. With a limit of 5 s, an age
    // of 4.999 s is current and 5.000 s is not.
    return age >= 0 && double(age) / 1000.0 < m_rereadSeconds;
}

void ProcessCensus::collect(const NameIndex& index, const QString& key, bool asPrefix, std::vector<qint64>& found)
{
    // The index is ordered, so the names equal to `key` or beginning with it lie together from
    // `lower_bound` on, and the first mismatch ends the search.
    for (auto it = index.lower_bound(key); it != index.end(); ++it) {
        if (asPrefix ? !it->first.startsWith(key) : it->first != key)
            break;
        found.insert(found.end(), it->second.begin(), it->second.end());
    }
}

void ProcessCensus::collectStartsOf(const QString& text, std::vector<qint64>& found) const
{
    // Length 0 is included, so a process with an empty cut name is found for each text. "ollama"
    // gives seven lookups, from the empty key to the whole word.
    for (qsizetype length = 0; length <= text.size(); ++length)
        collect(m_cut, text.left(length), false, found);
}

void ProcessCensus::list(const QDateTime& now)
{
    const quint64 listing = ++m_listings;
    for (const ProcessListing& process : m_processes.processes()) {
        const auto [it, added] = m_known.try_emplace(process.pid);
        Known& known = it->second;
        if (!added && known.listedIn == listing)
            continue;  // listed twice
        // Every listing reads each short name anew: the previous one is at least
        // `rereadSeconds` old, long enough for an exec to have renamed the process.
        std::optional<ProcessStatus> status = m_processes.status(process.pid);
        // What was read further stays true while the same process keeps the same name.
        const bool same = !added && known.entry == process.entry && status && known.status
                          && known.status->shortNameBytes() == status->shortNameBytes();
        // A status that is missing now or was missing last time also counts as a change, which
        // clears the further reads.
        if (!same) {
            // The index entry is found by the old name, so it is removed before `known` is reset.
            if (!added)
                removeFromIndex(process.pid, known);
            known = Known{};
            known.entry = process.entry;
            known.status = std::move(status);
            if (known.status)
                known.lowerShortName = known.status->shortName().toLower();
            addToIndex(process.pid, known);
        }
        known.listedIn = listing;
    }
    for (auto it = m_known.begin(); it != m_known.end();) {
        if (it->second.listedIn == listing) {
            ++it;
            continue;
        }
        // Needs the name held in the entry, so it comes before the erase.
        removeFromIndex(it->first, it->second);
        it = m_known.erase(it);
    }
    m_listedAt = now;
}

void ProcessCensus::addToIndex(qint64 pid, const Known& known)
{
    if (known.status)
        (known.status->nameIsCut ? m_cut : m_whole)[known.lowerShortName].push_back(pid);
}

void ProcessCensus::removeFromIndex(qint64 pid, const Known& known)
{
    if (!known.status)
        return;
    NameIndex& index = known.status->nameIsCut ? m_cut : m_whole;
    const auto named = index.find(known.lowerShortName);
    if (named == index.end())
        return;
    std::erase(named->second, pid);
    if (named->second.empty())
        index.erase(named);
}

std::optional<QString> ProcessCensus::name(qint64 pid)
{
    const auto it = m_known.find(pid);
    if (it == m_known.end() || !it->second.status)
        return std::nullopt;
    Known& entry = it->second;
    // The outer optional says whether the name was looked up, the inner one whether there was one.
    // A failed lookup is therefore not repeated until a listing resets the entry.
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
