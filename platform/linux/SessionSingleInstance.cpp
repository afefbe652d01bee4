#include "platform/linux/SessionSingleInstance.h"

#include "platform/Log.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QStandardPaths>
#include <QVariantMap>

namespace tarvel {

namespace {
// An owner that hangs must not keep the second launch from ending.
constexpr int activateTimeoutMilliseconds = 5000;
}  // namespace

SessionSingleInstanceAdaptor::SessionSingleInstanceAdaptor(SessionSingleInstance* owner)
    : QDBusAbstractAdaptor(owner), m_owner(owner)
{
}

void SessionSingleInstanceAdaptor::Activate(const QVariantMap&) { emit m_owner->activationRequested(); }

SessionSingleInstance::SessionSingleInstance(QDBusConnection bus, QString runtimeFolder, QString name,
                                             QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_runtimeFolder(std::move(runtimeFolder)), m_name(std::move(name))
{
}

SessionSingleInstance::~SessionSingleInstance()
{
    if (m_ownsName) {
        m_bus.unregisterObject(QString::fromLatin1(objectPath));
        m_bus.unregisterService(m_name);
    }
}

SessionSingleInstance::Claim SessionSingleInstance::claim()
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return claimLock();
    const QString& name = m_name;
    // Registered before the name is taken, so that no activation can arrive unanswered.
    new SessionSingleInstanceAdaptor(this);
    if (!m_bus.registerObject(QString::fromLatin1(objectPath), this)) {
        qCWarning(lcApp) << "could not offer the activation object on the session bus";
        return claimLock();
    }
    const auto reply = m_bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                          QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_ownsName = true;
        return Claim::first;
    }
    m_bus.unregisterObject(QString::fromLatin1(objectPath));
    QDBusMessage activate = QDBusMessage::createMethodCall(name, QString::fromLatin1(objectPath),
                                                           QStringLiteral("org.freedesktop.Application"),
                                                           QStringLiteral("Activate"));
    activate << QVariantMap();
    // Events keep flowing while waiting, so an owner in this same process can answer too.
    const QDBusMessage answer = m_bus.call(activate, QDBus::BlockWithGui, activateTimeoutMilliseconds);
    if (answer.type() == QDBusMessage::ErrorMessage)
        qCWarning(lcApp) << "the running Tarvel Monitor did not answer:" << answer.errorMessage();
    return Claim::handedOver;
}

SessionSingleInstance::Claim SessionSingleInstance::claimLock()
{
    QString folder = m_runtimeFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return Claim::first;  // nowhere to keep a lock: run rather than refuse to start
    m_lock = std::make_unique<QLockFile>(QDir(folder).filePath(QString::fromLatin1(lockFileName)));
    // A lock left by a process that died is taken over, never waited for.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return Claim::first;
    if (m_lock->error() == QLockFile::LockFailedError)
        return Claim::alreadyRunning;
    qCWarning(lcApp) << "could not write the single-instance lock in" << folder;
    return Claim::first;
}

}  // namespace tarvel
