#pragma once

#include "app/core/WaitEnd.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace tarvel {

// Runs `work` on a thread of `pool` and resumes the caller on its own thread with the result.
// The work owns everything it reads (capture by value, never a reference into the caller) and
// touches no QObject: the caller may be gone before it ends, and then the result is dropped
// where the work ran. The caller is resumed through its own frame (WaitEnd), never from the
// worker and never inside the signal that reports the end.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> runOffThread(QThreadPool& pool, Work work)
{
    using Result = std::invoke_result_t<Work&>;
    struct Job {
        Work work;
        QPromise<Result> promise;
    };
    // Shared so that the pool's copyable function can hold the move-only promise.
    auto job = std::make_shared<Job>(Job{std::move(work), QPromise<Result>()});
    QFuture<Result> future = job->promise.future();
    job->promise.start();
    WaitEnd wait;
    QFutureWatcher<Result> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &wait.context(), [&wait] { wait.end(); });
    watcher.setFuture(future);
    pool.start([job] {
        try {
            job->promise.addResult(job->work());
        } catch (...) {
            // Thrown again to the caller, on its thread.
            job->promise.setException(std::current_exception());
        }
        job->promise.finish();
    });
    co_await wait.ended();
    co_return future.takeResult();
}

}  // namespace tarvel
