#pragma once

#include "platform/ServiceConnection.h"

#include <QDBusConnection>
#include <QStringList>

#include <memory>

namespace tarvel {

// Connections to the sampling services over a D-Bus bus: each is one method call to the
// service's bus name at "/", built by hand so that opening one costs no introspection.
// Errors of the call map onto the connection's outcomes: the service leaving without an
// answer (NoReply, Disconnected) is an interruption; a name that cannot be owned or started
// (ServiceUnknown, NameHasNoOwner, Spawn.*) invalidates the connection and is logged once per
// service; every other error goes to the request's failure handler.
class DBusServiceConnector final : public ServiceConnector {
public:
    // keepAlive is held as long as the connector and its connections, e.g. a private bus.
    explicit DBusServiceConnector(QDBusConnection bus, std::shared_ptr<void> keepAlive = {});

    std::shared_ptr<ServiceConnection> open(const QString& serviceName, const QString& protocol) override;

private:
    QDBusConnection m_bus;
    std::shared_ptr<void> m_keepAlive;
};

// The connector the program uses: the session bus when there is one; otherwise a private
// dbus-daemon that can start the services from the standard session service folders and
// from activationFolders, ended when the last connector and connection holding it is gone.
// Without any bus every connection is unusable, so each request gives no result.
std::shared_ptr<ServiceConnector> sessionServiceConnector(const QStringList& activationFolders);

}  // namespace tarvel
