#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tarvel {

// A single-shot timer on the calling thread's event loop, injected where a test must
// move time by hand (a deadline of seconds checked to the millisecond).
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    // (Re)starts the countdown; onTimeout runs once it ends unless stopped or restarted.
    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;

    std::function<void()> onTimeout;

    // The real one, a QTimer.
    static std::unique_ptr<OneShotTimer> create();
};

using OneShotTimerFactory = std::function<std::unique_ptr<OneShotTimer>()>;

}  // namespace tarvel
