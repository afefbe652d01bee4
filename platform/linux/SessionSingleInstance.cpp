#include "platform/linux/SessionSingleInstance.h"

#include "platform/Log.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QVariantMap>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // The file stays: removing it would let a launch that has just opened it lock a file
    // nobody else can find any more, beside a new one.
    if (m_lockDescriptor >= 0)
        ::close(m_lockDescriptor);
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
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(lockFileName)));
    // A second try after taking away what must not be opened there: a link (never followed,
    // wherever it points) or anything that is not a plain file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int descriptor =
            ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (descriptor < 0) {
            if (errno == ELOOP && attempt == 0 && ::unlink(path.constData()) == 0)
                continue;
            break;
        }
        struct stat status {};
        if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(descriptor);
            if (attempt == 0 && ::unlink(path.constData()) == 0)
                continue;
            break;
        }
        // The kernel drops the lock when its holder ends, however it ends; what the file
        // holds is never read.
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(descriptor);
            if (error == EWOULDBLOCK)
                return Claim::alreadyRunning;
            break;
        }
        m_lockDescriptor = descriptor;
        // The holder's process id, for a person who looks; nothing depends on it.
        const QByteArray holder = QByteArray::number(qint64(::getpid())) + '\n';
        if (::ftruncate(descriptor, 0) != 0 || ::write(descriptor, holder.constData(), size_t(holder.size())) < 0)
            qCWarning(lcApp) << "could not note this process in the single-instance lock";
        return Claim::first;
    }
    qCWarning(lcApp) << "could not take the single-instance lock in" << folder;
    return Claim::first;
}

}  // namespace tarvel

// Compiled with this file rather than with the folder's other meta-objects, so that an
// executable using another class of the folder (a service) links neither this code nor its libraries.
#include "moc_SessionSingleInstance.cpp"
