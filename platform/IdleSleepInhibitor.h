#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace tarvel {

// Keeps the system from idle sleep while the token lives; destroying it releases the hold.
class IdleSleepActivity {
public:
    // Why the system holds nothing for the token.
    enum class Refusal {
        none,         // held, or still being asked for
        noSystemBus,  // there is nobody to ask
        refused,      // the system answered no (or did not answer at all)
    };

    virtual ~IdleSleepActivity() = default;

    Refusal refusal() const { return m_refusal; }
    // Told once if the system refuses after begin() has returned.
    std::function<void()> onRefused;

protected:
    void refuse(Refusal why)
    {
        m_refusal = why;
        if (onRefused)
            onRefused();
    }

private:
    Refusal m_refusal = Refusal::none;
};

class IdleSleepInhibitor {
public:
    virtual ~IdleSleepInhibitor() = default;
    // Begins an activity that blocks idle sleep only (never a user's own suspend).
    virtual std::unique_ptr<IdleSleepActivity> begin(const QString& reason) = 0;
};

}  // namespace tarvel
