#include "platform/OneShotTimer.h"

#include <QTimer>

namespace tarvel {

namespace {

class QtOneShotTimer final : public OneShotTimer {
public:
    QtOneShotTimer()
    {
        m_timer.setSingleShot(true);
        // A precise timer: a deadline of 10 s must not end 500 ms early or late.
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (onTimeout)
                onTimeout();
        });
    }
    void start(std::chrono::milliseconds interval) override { m_timer.start(interval); }
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

}  // namespace

std::unique_ptr<OneShotTimer> OneShotTimer::create()
{
    return std::make_unique<QtOneShotTimer>();
}

std::unique_ptr<OneShotTimer> startRepeatingTimer(const OneShotTimerFactory& timers,
                                                  std::chrono::milliseconds interval,
                                                  std::function<void()> onTick)
{
    std::unique_ptr<OneShotTimer> timer = timers ? timers() : OneShotTimer::create();
    OneShotTimer* raw = timer.get();
    // Restarted before the tick, so the tick may stop or release the timer.
    raw->onTimeout = [raw, interval, onTick = std::move(onTick)] {
        raw->start(interval);
        const auto tick = onTick;
        tick();
    };
    raw->start(interval);
    return timer;
}

}  // namespace tarvel
