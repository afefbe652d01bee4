#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <QCoroTask>

#include <chrono>
#include <functional>

namespace tarvel::test {

// Path of a checked-in fixture, e.g. fixture("proc-basic").
QString fixture(const QString& relative);

// The process-wide QCoreApplication that Qt timers, sockets and coroutines need.
QCoreApplication& application();

// Runs the event loop until the task has finished and gives its result.
template <typename T>
T run(QCoro::Task<T>&& task)
{
    application();
    return QCoro::waitFor(std::move(task));
}

// Processes events for the given time, so timers and sockets get their turn.
void spin(std::chrono::milliseconds duration);

// Processes events until predicate() holds or the timeout passes; returns predicate().
bool spinUntil(const std::function<bool()>& predicate,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

}  // namespace tarvel::test
