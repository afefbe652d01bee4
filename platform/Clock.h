#pragma once

#include <QDateTime>

namespace tarvel {

// The wall clock, injected wherever time decides behaviour so tests of leases,
// 12-hour windows and long episodes run instantly.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The real clock (UTC, millisecond resolution).
    static Clock& system();
};

}  // namespace tarvel
