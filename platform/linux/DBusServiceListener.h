#pragma once

#include <QDBusConnection>
#include <QAtomicInt>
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
// only the user's own session reaches the bus. Besides its own methods the object answers the
// lifetime protocol's end request, which it passes on as endRequested().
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
    // Gives the bus name back, so the next request starts a new service, and withdraws the
    // object. Answers already being worked out are still sent.
    void stopListening();
    // Whether an answer is being worked out or sent.
    bool isAnswering() const { return m_answering.loadAcquire() > 0; }

    // The bus a service started by bus activation answers on: the one that started it,
    // else the session bus.
    static QDBusConnection starterBus();
    // Whether the bus is still there; a service ends when its bus has gone, so a private bus
    // of the program leaves no service behind.
    bool busConnected() const { return m_bus.isConnected(); }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

signals:
    // A method of the service was called; emitted on the thread that handles the bus's messages.
    void called();
    // A caller asked the service to end. Its answer has been sent.
    void endRequested();

private:
    QDBusConnection m_bus;
    QString m_serviceName;
    QString m_interface;
    QString m_lifetimeInterface;
    std::vector<Method> m_methods;
    QAtomicInt m_answering = 0;
    bool m_listening = false;
    QThreadPool m_workers;
};

}  // namespace tarvel
