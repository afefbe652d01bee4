// The parent API's answer to the bytes of one receive, as a peer inside the VPN sends them.
#include "app/link/MonitorAPIServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace tarvel;

namespace {

struct Parent {
    LocalMonitorSnapshot snapshot;
    std::vector<MonitorEvent> events;
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<MonitorAPIServer> server;
};

Parent* parent = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    parent = new Parent;
    // Registered after the application, so it runs before the application goes: the temporary
    // folder of the defaults is removed at every way out of the runner or the fuzzer.
    std::atexit([] { delete parent; parent = nullptr; });
    parent->snapshot.hostName = QStringLiteral("studio");
    parent->snapshot.refreshedAt = QDateTime(QDate(2026, 6, 1), QTime(9, 0), QTimeZone::utc());
    parent->snapshot.isAvailable = true;
    MonitorEvent event;
    event.id = QUuid::createUuid();
    event.timestamp = parent->snapshot.refreshedAt;
    event.time = MonitorEvent::formattedTime(event.timestamp);
    event.title = QStringLiteral("t");
    parent->events = {event, event};
    parent->defaults = std::make_unique<UserDefaults>(parent->folder.filePath(QStringLiteral("defaults.conf")));

    MonitorAPISources sources;
    sources.snapshot = [] () -> const LocalMonitorSnapshot& { return parent->snapshot; };
    sources.events = [] () -> const std::vector<MonitorEvent>& { return parent->events; };
    sources.history = [] { return Json{{"schemaVersion", 1}, {"samples", Json::array()}}; };
    sources.applications = [](const QDateTime&) { return Json{{"schemaVersion", 1}, {"applications", Json::array()}}; };
    MonitorAPIServerEnvironment env;
    env.clock = &Clock::system();
    env.defaults = parent->defaults.get();
    env.port = 0;
    parent->server = std::make_unique<MonitorAPIServer>(sources, env);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The connection never passes more than one receive's worth.
    if (size > std::size_t(MonitorAPIConnection::maximumRequestBytes))
        return 0;
    const QByteArray request(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray answer = parent->server->handleRequest(request, QStringLiteral("10.8.0.2"));
    if (!answer.startsWith("HTTP/1.1 ")) {
        std::fprintf(stderr, "an answer without a status line\n");
        std::abort();
    }
    // Leases pile up per client key; forget them now and then, as the cleanup timer does.
    if (parent->server->sessionLeases().leaseCount() > 0 && (data[0] & 0x3f) == 0)
        parent->server->stop();
    return 0;
}
