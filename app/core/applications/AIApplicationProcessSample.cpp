/*
 * Turns two CPU-time readings into a share of all processors.
 */
#include "app/core/applications/AIApplicationProcessSample.h"

#include <algorithm>

namespace tarvel {

double AIApplicationProcessSample::cpuUsage(const std::optional<AIApplicationProcessSample>& since,
                                            int processorCount) const
{
    if (!since || since->processIdentifier != processIdentifier)
        return 0;
    const double elapsed = std::max(double(since->time.msecsTo(time)) / 1000.0, 0.1);
    // Unsigned, so a smaller later reading would wrap to a huge difference.
    const quint64 delta = cpuTime >= since->cpuTime ? cpuTime - since->cpuTime : 0;
    // 3 s of CPU time over 5 s on 4 processors gives 3 / 5 / 4 = 0.15.
    const double fraction = double(delta) / 1e9 / elapsed / double(processorCount < 2 ? 1 : processorCount);
    return std::clamp(fraction, 0.0, 1.0);
}

}  // namespace tarvel
