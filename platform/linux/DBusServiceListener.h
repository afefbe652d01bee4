#pragma once

#include "platform/linux/DBusBusLink.h"

#include <QAtomicInt>
#include <QHash>
#include <QObject>
#include <QThreadPool>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace tarvel {

// The service side of a sampling service: owns the service's bus name and answers at "/"
// methods that each give one a{sv} dictionary. Every answer is worked out on a worker thread
// and sent from the listener's thread, so a slow answer (a CPU status scan) never holds up
// another method's answer; the answers themselves guard their own state. Every caller is
// accepted: only the user's own session reaches the bus. Besides its own methods it answers
// the lifetime protocol's end request, which it passes on as endRequested().
class DBusServiceListener final : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<QVariantMap(const QVariantList& arguments)>;
    struct Method {
        QString name;
        QString argumentSignature;  // of the arguments, e.g. "s"; empty for none
        Answer answer;              // called on a worker thread, possibly on several at once
    };

    // Without a bus, listen() fails.
    DBusServiceListener(std::shared_ptr<DBusBusLink> bus, QString serviceName, QString protocol,
                        std::vector<Method> methods);
    // Waits for answers still being worked out.
    ~DBusServiceListener() override;

    // Takes the bus name and starts answering; false (logged) when the name cannot be had.
    bool listen();
    // Gives the bus name back, so the next request starts a new service, and answers no more
    // calls. Answers already being worked out are still sent.
    void stopListening();
    // Whether an answer is being worked out or sent.
    bool isAnswering() const { return m_answering.loadAcquire() > 0; }

    // The bus a service started by bus activation answers on: the one that started it,
    // else the session bus. None when neither can be reached.
    static std::shared_ptr<DBusBusLink> starterBus();
    // Whether the bus is still there; a service ends when its bus has gone, so a private bus
    // of the program leaves no service behind.
    bool busConnected() const { return m_bus && m_bus->isConnected(); }

signals:
    // A method of the service was called; emitted on the listener's thread.
    void called();
    // A caller asked the service to end. Its answer has been sent.
    void endRequested();

private:
    bool handle(DBusMessage* call);
    void reply(DBusMessage* call, const QVariantMap& dictionary);
    // A reply to `call` holding `dictionary`; none when it cannot be written.
    DBusMessage* replyMessage(DBusMessage* call, const QVariantMap& dictionary);

    // The last answer to each question (method and arguments), already written: a sampler
    // gives the same answer for seconds, and libdbus spends far more on writing a dictionary
    // than on copying one. Used on the listener's thread only.
    struct Written {
        QVariantMap dictionary;
        std::shared_ptr<DBusMessage> reply;  // addressed to no one yet
    };
    QHash<QString, Written> m_written;

    std::shared_ptr<DBusBusLink> m_bus;
    QString m_serviceName;
    QByteArray m_interface;
    QByteArray m_lifetimeInterface;
    QByteArray m_endMethod;
    std::vector<Method> m_methods;
    QAtomicInt m_answering = 0;
    bool m_listening = false;
    QThreadPool m_workers;
};

}  // namespace tarvel
