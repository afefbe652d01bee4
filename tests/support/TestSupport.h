#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <functional>

namespace tarvel::test {

// Path of a checked-in fixture, e.g. fixture("proc-basic").
QString fixture(const QString& relative);

// The process-wide QCoreApplication that Qt timers, sockets and coroutines need.
QCoreApplication& application();

// How long a test waits for what is bound to happen before calling it a failure. Only a guard
// against hanging: a loaded machine (a build beside the tests) must never reach it, and it
// stays well under CTest's 300 s so that the failure says what was awaited.
inline constexpr std::chrono::milliseconds patience{std::chrono::seconds(60)};

// Ends the test program with `what` on the standard error: a wait that never ends cannot
// return to the test, which would otherwise hang until CTest kills it without a word.
[[noreturn]] void giveUp(const char* what, std::chrono::milliseconds after);

// Runs the event loop until the task has finished and gives its result; gives up with a
// message if it has not finished after `deadline`.
template <typename T>
T run(QCoro::Task<T>&& task, std::chrono::milliseconds deadline = patience)
{
    application();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [deadline] { giveUp("test::run: the task never finished", deadline); });
    guard.start(deadline);
    return QCoro::waitFor(std::move(task));
}

// Processes events for the given time, so timers and sockets get their turn. Only for a
// real-time wait whose length is itself what the test shows; never in place of a condition.
void spin(std::chrono::milliseconds duration);

// Processes events until predicate() holds or the timeout passes; returns predicate().
bool spinUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = patience);

// Processes events until the event loop has had nothing to do for `idlePasses` passes in a
// row: what was posted, queued or already readable has been handled, so "nothing more
// happens" can be checked without guessing a time. If it never went idle before `timeout`,
// the test fails (and false is returned).
bool settle(int idlePasses = 5, std::chrono::milliseconds timeout = patience);

}  // namespace tarvel::test
