#pragma once

#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <utility>

namespace tarvel {

// The end of one wait of a coroutine frame: whichever of several outcomes comes first
// resumes the waiter, once. The resumption is posted through an object of the waiting frame,
// so a frame that is destroyed first is never resumed, and the waiter never runs inside the
// signal that ended its wait (it may destroy that signal's sender). Lives in the waiting
// frame, on its thread.
class WaitEnd {
public:
    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        if (const auto waiting = std::exchange(m_waiting, nullptr))
            QMetaObject::invokeMethod(&m_context, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }
    // The receiver for the connections that end the wait: they end with the frame.
    QObject& context() { return m_context; }

    // Awaiting this resumes once the wait has ended.
    struct Awaiter {
        WaitEnd& wait;
        bool await_ready() const { return wait.m_ended; }
        void await_suspend(std::coroutine_handle<> waiting) { wait.m_waiting = waiting; }
        void await_resume() const {}
    };
    Awaiter ended() { return Awaiter{*this}; }

private:
    bool m_ended = false;
    std::coroutine_handle<> m_waiting;
    QObject m_context;  // last: its end drops a resumption still queued
};

}  // namespace tarvel
