#include "services/common/SamplerServiceMain.h"

#include <QCoreApplication>
#include <QTimer>

namespace tarvel {

namespace {
constexpr int busCheckIntervalMs = 10'000;
}

int runSamplerService(int argc, char* argv[], const QString& serviceName, const QString& protocol,
                      const std::function<std::vector<DBusServiceListener::Method>()>& makeMethods)
{
    QCoreApplication application(argc, argv);
    DBusServiceListener listener(DBusServiceListener::starterBus(), serviceName, protocol, makeMethods());
    if (!listener.listen())
        return 1;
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
