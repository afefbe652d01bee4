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

// A timer that calls onTick every `interval` until it is stopped or released: a one-shot
// from `timers` (the real one when empty) started again at each firing.
std::unique_ptr<OneShotTimer> startRepeatingTimer(const OneShotTimerFactory& timers,
                                                  std::chrono::milliseconds interval,
                                                  std::function<void()> onTick);

}  // namespace tarvel
