#pragma once

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tarvel::test {

// The outcome of a request that a test lets run while it plays out what happens meanwhile:
// the result once the request is over, and how often it came back.
template <typename T>
struct Pending {
    std::optional<std::optional<T>> result;
    int resumes = 0;
};

template <typename T>
QCoro::Task<> collect(QCoro::Task<std::optional<T>> task, std::shared_ptr<Pending<T>> pending)
{
    auto value = co_await std::move(task);
    ++pending->resumes;
    pending->result = std::move(value);
}

}  // namespace tarvel::test
