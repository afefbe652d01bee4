#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QEventLoop>

namespace tarvel::test {

QString fixture(const QString& relative)
{
    return QStringLiteral(TARVEL_FIXTURES "/") + relative;
}

QCoreApplication& application()
{
    if (auto* app = QCoreApplication::instance())
        return *app;
    static int argc = 1;
    static char name[] = "tarvel-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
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
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace tarvel::test
