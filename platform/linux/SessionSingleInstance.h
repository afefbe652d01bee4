#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace tarvel {

// One program per user session. The first instance owns a well-known name on the session
// bus and answers the freedesktop Application interface's Activate there; a later launch
// finds the name taken, asks the owner to activate and steps aside. Without a session bus a
// lock file in the runtime folder keeps the same promise (a later launch can then only step
// aside: there is no one to ask). The lock is the kernel's lock on that file, which ends with
// the process that held it: whatever the file holds says nothing about who runs.
class SessionSingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char* busName = "com.vesk.Tarvel-Monitor";
    static constexpr const char* objectPath = "/com/vesk/Tarvel_Monitor";
    static constexpr const char* lockFileName = "tarvel-monitor.lock";

    enum class Claim { first, handedOver, alreadyRunning };

    // Tries the bus when it is connected, else the lock in runtimeFolder (the runtime folder
    // of the session when empty).
    explicit SessionSingleInstance(QDBusConnection bus, QString runtimeFolder = QString(),
                                   QString name = QString::fromLatin1(busName), QObject* parent = nullptr);
    ~SessionSingleInstance() override;

    Claim claim();

signals:
    // A later launch asked this, the first instance, to come forward.
    void activationRequested();

private:
    friend class SessionSingleInstanceAdaptor;
    Claim claimLock();

    QDBusConnection m_bus;
    QString m_runtimeFolder;
    QString m_name;
    int m_lockDescriptor = -1;  // holds the lock for the object's life
    bool m_ownsName = false;
};

// The freedesktop Application interface, of which only activation is answered: the
// program has no actions and opens no files.
class SessionSingleInstanceAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit SessionSingleInstanceAdaptor(SessionSingleInstance* owner);

public slots:
    void Activate(const QVariantMap& platformData);

private:
    SessionSingleInstance* m_owner;
};

}  // namespace tarvel
