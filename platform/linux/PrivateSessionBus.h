#pragma once

#include <QDBusConnection>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tarvel {

// A dbus-daemon of the program's own, for a start without a session bus (a systemd unit, a
// shell on a headless machine). It can start services from the standard session service
// folders and from the folders given. It ends with this object, or before when stopped.
class PrivateSessionBus {
public:
    // None when dbus-daemon cannot be started or gives no address within a few seconds.
    static std::unique_ptr<PrivateSessionBus> start(const QStringList& activationFolders);
    ~PrivateSessionBus();

    // Ends the daemon and removes its folder now, whoever still holds this object: a request
    // over it then fails as over any ended bus. Later calls do nothing.
    void stop();

    QString address() const { return m_address; }
    QDBusConnection connection() const;
    // False once the daemon has ended or the connection to it is lost.
    bool isRunning() const;
    qint64 processId() const { return m_daemon.processId(); }

private:
    PrivateSessionBus() = default;

    // Named without the application's name, which may hold blanks.
    QTemporaryDir m_folder{QDir::tempPath() + QStringLiteral("/tarvel-bus-XXXXXX")};
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
};

}  // namespace tarvel
