#include "platform/linux/LogindIdleSleepInhibitor.h"

#include "platform/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QPointer>

#include <atomic>

namespace tarvel {

namespace {

void logUnavailableOnce(const QString& why)
{
    static std::atomic_bool logged = false;
    if (!logged.exchange(true))
        qCInfo(lcSleep) << "cannot keep the system from idle sleep:" << why;
}

// Holds logind's inhibitor descriptor; closing it (when the token goes) releases the lock.
class LogindIdleSleepActivity final : public IdleSleepActivity {
public:
    explicit LogindIdleSleepActivity(QDBusPendingCall call) : m_watcher(new QDBusPendingCallWatcher(call))
    {
        QObject::connect(m_watcher, &QDBusPendingCallWatcher::finished, m_watcher,
                         [this](QDBusPendingCallWatcher* watcher) { received(*watcher); });
    }

    ~LogindIdleSleepActivity() override
    {
        // Deleting the watcher drops the last reference to the pending call: an answer still
        // on its way is discarded, and the descriptor it carries is closed with it.
        delete m_watcher.data();
    }

private:
    void received(QDBusPendingCallWatcher& watcher)
    {
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = watcher;
        watcher.deleteLater();
        if (reply.isError()) {
            logUnavailableOnce(reply.error().name() + QStringLiteral(": ") + reply.error().message());
            refuse(Refusal::refused);
        } else if (!reply.value().isValid()) {
            logUnavailableOnce(QStringLiteral("logind answered without a descriptor"));
            refuse(Refusal::refused);
        } else {
            m_descriptor = reply.value();  // a duplicate, ours to keep
        }
    }

    QPointer<QDBusPendingCallWatcher> m_watcher;
    QDBusUnixFileDescriptor m_descriptor;
};

// Stands in when there is no bus to ask.
class EmptyIdleSleepActivity final : public IdleSleepActivity {
public:
    EmptyIdleSleepActivity() { refuse(Refusal::noSystemBus); }
};

}  // namespace

LogindIdleSleepInhibitor::LogindIdleSleepInhibitor(QDBusConnection bus) : m_bus(std::move(bus)) {}

std::unique_ptr<IdleSleepActivity> LogindIdleSleepInhibitor::begin(const QString& reason)
{
    if (!m_bus.isConnected()) {
        logUnavailableOnce(QStringLiteral("no system bus (%1)").arg(m_bus.lastError().message()));
        return std::make_unique<EmptyIdleSleepActivity>();
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle") << QStringLiteral("Tarvel Monitor") << reason << QStringLiteral("block");
    return std::make_unique<LogindIdleSleepActivity>(m_bus.asyncCall(call));
}

}  // namespace tarvel
