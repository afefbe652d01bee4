#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>

#include <coroutine>
#include <optional>
#include <utility>

namespace tarvel {

// The waiting half of a reply-once guard: several completions may race to finish one request
// (a reply, an error, the service going away, a time limit), and only the first resumes the
// caller. The finish is claimed under the lock and never goes back; the lock is never
// held while the caller is resumed. The caller always continues on the main thread, from the
// event loop, never from inside the completion that finished it.
template <typename T>
class ReplyOnce {
public:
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

protected:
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
    mutable QMutex m_lock;
    bool m_didFinish = false;
    bool m_delivered = false;
    std::optional<T> m_result;
    std::coroutine_handle<> m_waiting;
};

}  // namespace tarvel
