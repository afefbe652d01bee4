// The program in the child role, connected at start to the parent address it is given,
// for whole-process measurements of a child that polls (in the program a user connects it
// from the window). Prints one line when each poll ends: the parent's host and any message.
#include "app/frame/LinuxEnvironment.h"
#include "app/core/MonitorSettings.h"
#include "app/frame/TarvelMonitorApp.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    using namespace tarvel;
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <parent address>\n", argv[0]);
        return 2;
    }
    application.setApplicationName(QStringLiteral("Tarvel Monitor"));
    application.setOrganizationDomain(QStringLiteral("vesk.com"));

    TarvelMonitorAppEnvironment environment = linuxEnvironment();
    environment.defaults->setValue(MonitorSettings::appRoleKey, QStringLiteral("child"));
    environment.showWindow = QGuiApplication::platformName() != u"offscreen";
    TarvelMonitorApp app(std::move(environment));
    ChildMonitorRuntime& child = *app.childRuntime();
    QObject::connect(&child, &ChildMonitorRuntime::isLoadingChanged, [&child](bool loading) {
        if (loading)
            return;
        const auto& snapshot = child.snapshot();
        std::printf("poll %s %s\n", snapshot ? qPrintable(snapshot->host.name) : "-",
                    qPrintable(child.errorMessageText()));
        std::fflush(stdout);
    });
    child.connectTo(QString::fromLocal8Bit(argv[1]));
    return application.exec();
}
