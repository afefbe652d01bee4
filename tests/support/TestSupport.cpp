/*
 * Drives the Qt event loop by hand for tests that have no running exec(). The waiting functions
 * first make sure an application object exists, then process events in short rounds until a time,
 * a condition or a quiet spell ends the wait.
 */
#include "tests/support/TestSupport.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace tarvel::test {

QString fixture(const QString& relative)
{
    return QStringLiteral(TARVEL_FIXTURES "/") + relative;
}

QCoreApplication& application()
{
    // An application created earlier, such as a QApplication for widgets, is reused, since Qt
    // allows only one.
    if (auto* app = QCoreApplication::instance())
        return *app;
    // Static because QCoreApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "tarvel-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void giveUp(const char* what, std::chrono::milliseconds after)
{
    std::fprintf(stderr, "%s after %lld ms; giving up.\n", what, static_cast<long long>(after.count()));
    std::fflush(stderr);
    std::abort();
}

void spin(std::chrono::milliseconds duration)
{
    application();
    QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool spinUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    application();
    QDeadlineTimer deadline(timeout);
    // The predicate comes before the deadline, so a condition that already holds succeeds even
    // with a zero timeout.
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

namespace {

// Counts every event delivered in the thread, posted or from the system alike: the
// dispatcher's own answer leaves out posted events on some platforms.
class EventCounter final : public QObject {
public:
    bool eventFilter(QObject*, QEvent*) override
    {
        ++delivered;
        // false lets the event go on to its receiver; the filter only watches.
        return false;
    }
    quint64 delivered = 0;
};

}  // namespace

bool settle(int idlePasses, std::chrono::milliseconds timeout)
{
    QCoreApplication& app = application();
    EventCounter counter;
    app.installEventFilter(&counter);
    QDeadlineTimer deadline(timeout);
    int idle = 0;
    while (idle < idlePasses && !deadline.hasExpired()) {
        const quint64 before = counter.delivered;
        auto* dispatcher = QAbstractEventDispatcher::instance();
        const bool dispatched = dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
        // Any activity restarts the count: with idlePasses 5, an event after three quiet passes
        // means five more are needed.
        idle = (dispatched || counter.delivered != before) ? 0 : idle + 1;
    }
    app.removeEventFilter(&counter);
    // Judged by the count, not the clock, so going idle just as time runs out still passes.
    if (idle < idlePasses)
        ADD_FAILURE() << "the event loop was never idle for " << idlePasses << " passes within " << timeout.count()
                      << " ms";
    return idle >= idlePasses;
}

}  // namespace tarvel::test
