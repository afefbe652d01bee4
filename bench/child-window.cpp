// The program in the child role with its window open at a given size, connected at start to
// a parent address (stored as the typed address, as a user's would be). With an output file
// it saves what the X display shows of the window once the first poll has ended and the
// window has settled, then quits; without one it keeps polling (whole-process cost runs).
// After each poll's line, "took <ms>" gives how long the poll ran; "stall <ms>" is printed each
// time the window's thread was kept from its event loop 50 ms or more (a 10 ms timer's
// lateness), for bench/hostile-peers.sh; "event <ms> <class> <type>" names each event that
// took 50 ms or more itself, with the thread's CPU time in it ("cpu <ms>": the part that does
// not depend on how busy the machine is); "shown <ms>" is printed once the window's first paint
// has ended, counted from the start of the program (the start-up a user waits through).
// Under callgrind (valgrind --tool=callgrind --collect-atstart=no), each event the GUI thread
// spends TARVEL_CALLGRIND_EVENT_MS or more in (wall time under the tool) is dumped as a part
// of its own, named "<class> <type>", so that the long events' instructions can be compared.
//
//   tarvel-child-window ADDRESS WIDTH HEIGHT [OUTPUT.png [SETTLE-MS]]
#include "app/dashboards/child/ChildMonitorView.h"
#include "app/core/MonitorSettings.h"
#include "app/frame/LinuxEnvironment.h"
#include "app/frame/TarvelMonitorApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

qint64 threadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Names the event that held the thread each time one event took 50 ms or more ("event <ms>
// <receiver's class> <event type>"), so that a stall can be told apart from the scheduler's.
class TimedApplication : public QApplication {
public:
    TimedApplication(int& argc, char** argv, const QElapsedTimer& sinceLaunch)
        : QApplication(argc, argv), m_sinceLaunch(sinceLaunch)
    {
        if (const char* threshold = std::getenv("TARVEL_CALLGRIND_EVENT_MS"); threshold && RUNNING_ON_VALGRIND)
            m_callgrindMs = std::atoi(threshold);
    }
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuBefore = threadCpuMicroseconds();
        const char* kind = receiver->metaObject()->className();
        const int type = int(event->type());
        const bool firstPaint = !m_shown && type == QEvent::Expose && receiver->isWindowType();
        if (m_callgrindMs > 0) {
            CALLGRIND_ZERO_STATS;
            CALLGRIND_TOGGLE_COLLECT;
        }
        const bool result = QApplication::notify(receiver, event);
        if (m_callgrindMs > 0)
            CALLGRIND_TOGGLE_COLLECT;
        --m_depth;
        const qint64 took = timer.elapsed();
        if (m_callgrindMs > 0 && took >= m_callgrindMs) {
            const QByteArray name = QByteArray(kind) + ' ' + QByteArray::number(type);
            CALLGRIND_DUMP_STATS_AT(name.constData());
        }
        if (took >= 50) {
            std::printf("event %lld %s %d cpu %lld\n", took, kind, type, (threadCpuMicroseconds() - cpuBefore) / 1000);
            std::fflush(stdout);
        }
        if (firstPaint) {
            m_shown = true;
            std::printf("shown %lld\n", m_sinceLaunch.elapsed());
            std::fflush(stdout);
        }
        return result;
    }

private:
    const QElapsedTimer& m_sinceLaunch;
    int m_depth = 0;
    int m_callgrindMs = 0;
    bool m_shown = false;
};

}  // namespace

int main(int argc, char* argv[])
{
    using namespace tarvel;
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    TimedApplication application(argc, argv, sinceLaunch);
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr, "usage: %s ADDRESS WIDTH HEIGHT [OUTPUT.png [SETTLE-MS]]\n", argv[0]);
        return 2;
    }
    const QString address = QString::fromLocal8Bit(argv[1]);
    const int width = QString::fromLatin1(argv[2]).toInt();
    const int height = QString::fromLatin1(argv[3]).toInt();
    const QString output = argc >= 5 ? QString::fromLocal8Bit(argv[4]) : QString();
    const int settle = argc >= 6 ? QString::fromLatin1(argv[5]).toInt() : 1500;
    if (width < 200 || height < 200) {
        std::fprintf(stderr, "the window must be at least 200 x 200\n");
        return 2;
    }
    application.setApplicationName(QStringLiteral("Tarvel Monitor"));
    application.setOrganizationDomain(QStringLiteral("vesk.com"));

    TarvelMonitorAppEnvironment environment = linuxEnvironment();
    environment.defaults->setValue(MonitorSettings::appRoleKey, QStringLiteral("child"));
    environment.defaults->setValue(MonitorSettings::parentBaseURLKey, address);
    TarvelMonitorApp app(std::move(environment));
    app.window().setGeometry(0, 0, width, height);
    ChildMonitorRuntime& child = *app.childRuntime();
    bool shot = false;
    QElapsedTimer sinceTick, sinceStart;
    sinceTick.start();
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 stall = sinceTick.restart() - 10;
        if (stall < 50)
            return;
        std::printf("stall %lld\n", stall);
        std::fflush(stdout);
    });
    ticks.start(10);
    QObject::connect(&child, &ChildMonitorRuntime::isLoadingChanged, [&](bool loading) {
        if (loading) {
            sinceStart.start();
            return;
        }
        const auto& snapshot = child.snapshot();
        std::printf("poll %s %s\n", snapshot ? qPrintable(snapshot->host.name) : "-",
                    qPrintable(child.errorMessageText()));
        if (sinceStart.isValid())
            std::printf("took %lld\n", sinceStart.elapsed());
        std::fflush(stdout);
        if (output.isEmpty() || shot)
            return;
        shot = true;
        QTimer::singleShot(settle, &application, [&] {
            QScreen* screen = app.window().screen();
            const QPixmap image = screen ? screen->grabWindow(app.window().winId()) : QPixmap();
            const bool saved = !image.isNull() && image.save(output);
            if (!saved)
                std::fprintf(stderr, "could not grab or save the window\n");
            application.exit(saved ? 0 : 1);
        });
    });
    child.connectTo(address);
    return application.exec();
}
