#pragma once

#include "platform/RunningApplications.h"

#include <algorithm>
#include <vector>

namespace tarvel {

// Whether one running application is a watched one: by a desktop id among its identifiers, or
// else by a name among its names. Exact, case-sensitive text. An application without an id is
// compared by its name only, one without a name by its id only: an empty text in a watched
// list must not make every unnamed process count.
template <typename Texts>
bool matchesWatchedApplication(const RunningApplication& application, const Texts& bundleIdentifiers,
                               const Texts& applicationNames)
{
    return (!application.bundleIdentifier.isEmpty() && bundleIdentifiers.contains(application.bundleIdentifier))
           || (!application.localizedName.isEmpty() && applicationNames.contains(application.localizedName));
}

// Whether any of the running applications is the watched one.
template <typename Texts>
bool isWatchedApplicationRunning(const std::vector<RunningApplication>& running, const Texts& bundleIdentifiers,
                                 const Texts& applicationNames)
{
    return std::any_of(running.begin(), running.end(), [&](const RunningApplication& application) {
        return matchesWatchedApplication(application, bundleIdentifiers, applicationNames);
    });
}

}  // namespace tarvel
