#pragma once

#include "platform/OneShotTimer.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tarvel::test {

// One-shot timers that run on a time moved by hand: advance() fires, in order, every
// timer whose countdown ends by then. Its timers may outlive it; they then never fire.
class ManualTimers {
public:
    OneShotTimerFactory factory()
    {
        return [state = m_state] { return std::make_unique<Timer>(state); };
    }

    // Moves time forward, firing the timers due on the way at their own moments.
    void advance(std::chrono::milliseconds by)
    {
        const auto end = m_state->now + by;
        for (;;) {
            Timer* next = nullptr;
            for (Timer* timer : m_state->timers)
                if (timer->due && *timer->due <= end && (!next || *timer->due < *next->due))
                    next = timer;
            if (!next)
                break;
            m_state->now = *next->due;
            next->due.reset();
            if (next->onTimeout)
                next->onTimeout();
        }
        m_state->now = end;
    }

    // Timers currently counting down.
    int running() const
    {
        const auto& timers = m_state->timers;
        return int(std::count_if(timers.begin(), timers.end(), [](Timer* t) { return t->due.has_value(); }));
    }

private:
    struct Timer;
    struct State {
        std::chrono::milliseconds now{0};
        std::vector<Timer*> timers;
    };
    struct Timer final : OneShotTimer {
        explicit Timer(std::shared_ptr<State> state) : state(std::move(state)) { this->state->timers.push_back(this); }
        ~Timer() override { std::erase(state->timers, this); }
        void start(std::chrono::milliseconds interval) override { due = state->now + interval; }
        void stop() override { due.reset(); }

        std::shared_ptr<State> state;
        std::optional<std::chrono::milliseconds> due;
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace tarvel::test
