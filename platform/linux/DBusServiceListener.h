#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QThreadPool>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace tarvel {

// The service side of a sampling service: owns the service's bus name and exports one object
// at "/" whose methods each give one a{sv} dictionary. Every call is answered on a worker
// thread with a delayed reply, so a slow answer (a CPU status scan) never holds up another
// method's answer; the answers themselves guard their own state. Every caller is accepted:
// only the user's own session reaches the bus.
class DBusServiceListener final : public QDBusVirtualObject {
    Q_OBJECT
public:
    using Answer = std::function<QVariantMap(const QVariantList& arguments)>;
    struct Method {
        QString name;
        QString argumentSignature;  // of the arguments, e.g. "s"; empty for none
        Answer answer;              // called on a worker thread, possibly on several at once
    };

    DBusServiceListener(QDBusConnection bus, QString serviceName, QString protocol, std::vector<Method> methods);
    // Waits for answers still being worked out.
    ~DBusServiceListener() override;

    // Exports the object and takes the bus name; false (logged) when either fails.
    bool listen();

    // The bus a service started by bus activation answers on: the one that started it,
    // else the session bus.
    static QDBusConnection starterBus();
    // Whether the bus is still there; a service ends when its bus has gone, so a private bus
    // of the program leaves no service behind.
    bool busConnected() const { return m_bus.isConnected(); }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QDBusConnection m_bus;
    QString m_serviceName;
    QString m_interface;
    std::vector<Method> m_methods;
    QThreadPool m_workers;
};

}  // namespace tarvel
