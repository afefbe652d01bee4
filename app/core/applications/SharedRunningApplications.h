#pragma once

#include "platform/Clock.h"
#include "platform/RunningApplications.h"

#include <QDateTime>

#include <memory>
#include <optional>
#include <vector>

namespace tarvel {

// One walk of the process table serves every reader of a tick: the two slots, the list of
// running models, the presence events and the application monitor all ask within
// milliseconds of each other, and a list younger than maxAgeSeconds is handed out again.
// The age is shorter than the 2-second tick, so the next tick always walks anew; a clock set
// back counts as a fresh walk being due.
class SharedRunningApplications final : public RunningApplications {
public:
    static constexpr double maxAgeSeconds = 1.5;

    SharedRunningApplications(std::shared_ptr<RunningApplications> source, const Clock& clock);

    std::vector<RunningApplication> runningApplications() override;

private:
    std::shared_ptr<RunningApplications> m_source;
    const Clock& m_clock;
    std::optional<QDateTime> m_walkedAt;
    std::vector<RunningApplication> m_applications;
};

}  // namespace tarvel
