#pragma once

#include <QString>

#include <memory>

namespace tarvel {

// Keeps the system from idle sleep while the token lives; destroying it releases the hold.
class IdleSleepActivity {
public:
    virtual ~IdleSleepActivity() = default;
};

class IdleSleepInhibitor {
public:
    virtual ~IdleSleepInhibitor() = default;
    // Begins an activity that blocks idle sleep only (never a user's own suspend).
    virtual std::unique_ptr<IdleSleepActivity> begin(const QString& reason) = 0;
};

}  // namespace tarvel
