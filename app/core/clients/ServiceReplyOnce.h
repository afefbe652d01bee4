#pragma once

#include "platform/ServiceConnection.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace tarvel {

// A reply-once guard: several completions may race to finish one request (a reply, an error,
// the service going away, a time limit), and only the first resumes the caller. didFinish is
// checked and set under the lock and never goes back; the lock is never held while the caller
// is resumed. The caller always continues on the main thread, from the event loop, never from
// inside the completion that finished it. A time limit, once started, ends the request's call
// when it passes and is stopped by whichever finish comes first. Made with make_shared on the
// main thread; the finishes run there too.
template <typename T>
class ReplyOnce : public std::enable_shared_from_this<ReplyOnce<T>> {
public:
    explicit ReplyOnce(std::shared_ptr<ServiceConnection> connection) : m_connection(std::move(connection)) {}

    // Awaiting gives the result of the finish, at once if it has already happened.
    class Awaiter {
    public:
        explicit Awaiter(ReplyOnce& once) : m_once(once) {}
        bool await_ready() const
        {
            QMutexLocker locker(&m_once.m_lock);
            return m_once.m_delivered;
        }
        bool await_suspend(std::coroutine_handle<> waiting)
        {
            QMutexLocker locker(&m_once.m_lock);
            if (m_once.m_delivered)
                return false;
            m_once.m_waiting = waiting;
            return true;
        }
        std::optional<T> await_resume()
        {
            QMutexLocker locker(&m_once.m_lock);
            return std::move(m_once.m_result);
        }

    private:
        ReplyOnce& m_once;
    };

    Awaiter wait() { return Awaiter(*this); }

    bool didFinish() const
    {
        QMutexLocker locker(&m_lock);
        return m_didFinish;
    }
    // Whether a time limit is still waiting to pass.
    bool limitRunning() const { return m_limit && m_limit->isActive(); }

    // The request ends with nothing when `limit` passes before any other finish: its call is
    // ended then, so that the bus holds no call the caller has given up on.
    void startLimit(std::chrono::milliseconds limit)
    {
        m_limit = std::make_unique<QTimer>();
        m_limit->setSingleShot(true);
        // Precise: a coarse timer may end a 3 s limit 150 ms early.
        m_limit->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_limit.get(), &QTimer::timeout, [this] {
            // Ending the call drops the handlers that hold this guard.
            const auto self = this->shared_from_this();
            finish(std::nullopt, true);
        });
        m_limit->start(limit);
    }

    // A reply ends the call at once; the reply's result is given to the caller.
    void finishWithResult(std::optional<T> result) { finish(std::move(result), true); }

protected:
    // Only the first finish does anything: it stops the time limit, ends the call when
    // endsCall, and resumes the caller with result.
    void finish(std::optional<T> result, bool endsCall)
    {
        if (!claimFinish())
            return;
        if (m_limit)
            m_limit->stop();
        // Only the finish that claimed the guard gets here, so the connection is not shared.
        if (auto connection = std::exchange(m_connection, nullptr); connection && endsCall)
            connection->invalidate();
        deliver(std::move(result));
    }

    // True for the first caller only; that caller then delivers the result.
    bool claimFinish()
    {
        QMutexLocker locker(&m_lock);
        if (m_didFinish)
            return false;
        m_didFinish = true;
        return true;
    }

    void deliver(std::optional<T> result)
    {
        std::coroutine_handle<> waiting;
        {
            QMutexLocker locker(&m_lock);
            m_result = std::move(result);
            m_delivered = true;
            waiting = std::exchange(m_waiting, nullptr);
        }
        if (waiting)
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting] { waiting.resume(); },
                                      Qt::QueuedConnection);
    }

private:
    std::shared_ptr<ServiceConnection> m_connection;
    std::unique_ptr<QTimer> m_limit;
    mutable QMutex m_lock;
    bool m_didFinish = false;
    bool m_delivered = false;
    std::optional<T> m_result;
    std::coroutine_handle<> m_waiting;
};

}  // namespace tarvel
