#include "services/common/SamplerServiceMain.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QTimer>

namespace tarvel {

namespace {
constexpr int busCheckIntervalMs = 10'000;
// Long beside the program's 2-second sampling, so a running monitor never sees a service
// start over, and short beside a quit it did not see.
constexpr std::chrono::milliseconds defaultIdleTime{60'000};
constexpr qint64 longestIdleTimeMs = 86'400'000;
const QString idleTimeOption = QStringLiteral("--idle-exit-ms=");
}  // namespace

std::chrono::milliseconds samplerIdleTime(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (!argument.startsWith(idleTimeOption))
            continue;
        bool ok = false;
        const qint64 milliseconds = QStringView(argument).mid(idleTimeOption.size()).toLongLong(&ok);
        if (ok && milliseconds >= 1 && milliseconds <= longestIdleTimeMs)
            return std::chrono::milliseconds(milliseconds);
        qCWarning(lcServices) << "ignored:" << argument;
    }
    return defaultIdleTime;
}

int runSamplerService(int argc, char* argv[], const QString& serviceName, const QString& protocol,
                      const std::function<std::vector<DBusServiceListener::Method>()>& makeMethods)
{
    QCoreApplication application(argc, argv);
    DBusServiceListener listener(DBusServiceListener::starterBus(), serviceName, protocol, makeMethods());
    if (!listener.listen())
        return 1;
    // The name goes first, so a request from now on starts a new service rather than
    // meeting this one as it ends; answers still being worked out are sent before the end.
    const auto end = [&listener] {
        listener.stopListening();
        QCoreApplication::quit();
    };
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(samplerIdleTime(application.arguments()));
    QObject::connect(&listener, &DBusServiceListener::called, &idle, qOverload<>(&QTimer::start));
    QObject::connect(&idle, &QTimer::timeout, &application, [&] {
        if (listener.isAnswering())
            idle.start();
        else
            end();
    });
    QObject::connect(&listener, &DBusServiceListener::endRequested, &application, end);
    idle.start();
    // The bus daemon that started the service may end (the program's private bus ends with
    // the program); a look every few seconds notices and ends the service with it.
    QTimer busCheck;
    QObject::connect(&busCheck, &QTimer::timeout, &application, [&listener] {
        if (!listener.busConnected())
            QCoreApplication::quit();
    });
    busCheck.start(busCheckIntervalMs);
    return application.exec();
}

}  // namespace tarvel
