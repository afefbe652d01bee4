// A parent for the child's screenshots and cost runs on one machine: the program as a
// headless parent whose API listens on the given port. With "admit" its VPN check is
// replaced by one that admits every peer, so a child on loopback is served; with "refuse"
// the real check stays, which turns a loopback child away (403 "vpn_required").
//
//   tarvel-loopback-parent PORT admit|refuse
#include "app/frame/LinuxEnvironment.h"
#include "app/core/MonitorSettings.h"
#include "app/frame/TarvelMonitorApp.h"

#include <QApplication>

#include <cstdio>

namespace {

class AdmitsEveryPeer final : public tarvel::NetworkInterfaces {
public:
    bool arrivesThroughTunnel(qintptr) const override { return true; }
};

}  // namespace

int main(int argc, char* argv[])
{
    using namespace tarvel;
    QApplication application(argc, argv);
    const QString mode = argc == 3 ? QString::fromLatin1(argv[2]) : QString();
    bool portOK = false;
    const uint port = argc == 3 ? QString::fromLatin1(argv[1]).toUInt(&portOK) : 0;
    if (!portOK || port == 0 || port > 65535 || (mode != u"admit" && mode != u"refuse")) {
        std::fprintf(stderr, "usage: %s PORT admit|refuse\n", argv[0]);
        return 2;
    }
    application.setApplicationName(QStringLiteral("Tarvel Monitor"));
    application.setOrganizationDomain(QStringLiteral("vesk.com"));

    TarvelMonitorAppEnvironment environment = linuxEnvironment();
    environment.defaults->setValue(MonitorSettings::appRoleKey, QStringLiteral("parent"));
    environment.server.port = quint16(port);
    if (mode == u"admit")
        environment.server.interfaces = std::make_shared<AdmitsEveryPeer>();
    environment.showWindow = false;
    TarvelMonitorApp app(std::move(environment));
    if (!app.runtime().apiServer().isListening()) {
        std::fprintf(stderr, "the API could not listen on port %u\n", port);
        return 1;
    }
    std::printf("listening %u %s\n", port, qPrintable(mode));
    std::fflush(stdout);
    return application.exec();
}
