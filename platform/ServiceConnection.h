#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tarvel {

// One short-lived connection to a sampling service, opened by service name for a single
// request. All handlers run on the thread that opened the connection. After its request has
// finished, or once invalidated, the connection drops every handler it holds, so handlers
// may hold the connection without keeping it alive for good.
class ServiceConnection {
public:
    virtual ~ServiceConnection() = default;

    // The service went away while the request was in flight.
    virtual void setInterruptionHandler(std::function<void()> handler) = 0;
    // The service cannot be reached, or the connection was invalidated (also by invalidate()).
    virtual void setInvalidationHandler(std::function<void()> handler) = 0;
    virtual void resume() = 0;

    // Whether a request can be sent at all; false when there is no bus to send it on.
    virtual bool isUsable() const = 0;

    // Sends the one request. Afterwards exactly one of reply, failure, the interruption
    // handler or the invalidation handler is called, unless the connection is invalidated
    // first; failure gets a short description of an error the service or bus answered.
    virtual void send(const QString& method, const QVariantList& arguments,
                      std::function<void(const QVariantMap&)> reply,
                      std::function<void(const QString&)> failure) = 0;

    // Ends the connection: a reply still on its way is dropped and the invalidation handler
    // runs once. Later calls do nothing.
    virtual void invalidate() = 0;
};

// Opens connections to the sampling services.
class ServiceConnector {
public:
    virtual ~ServiceConnector() = default;
    // protocol names the interface the service exports for its one method.
    virtual std::shared_ptr<ServiceConnection> open(const QString& serviceName, const QString& protocol) = 0;
    // Asks those of the named services that run now to end, and returns once they have
    // answered or a short time has passed; a service that does not run is not started for it.
    // A connector with a bus of its own ends that too. Requests still waiting for an answer
    // end with nothing, invalidated: the program quits and would never take their answers.
    // Nothing for a connector whose services end with it.
    virtual void endServices(const QStringList& serviceNames) { Q_UNUSED(serviceNames); }
};

}  // namespace tarvel
