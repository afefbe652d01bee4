/*
 * Launches a bus daemon as a child process, connects to the address it prints, and can start a
 * mock logind as a second child on that bus. The constructor does all the setup and returns early
 * when a step fails, so running() tells a test whether the mock can be queried. The queries are
 * blocking calls over the one connection, and they decode the replies into plain values. The
 * destructor drops the connection and then ends both children.
 */
#pragma once

// A private bus with python3-dbusmock's logind template on it, standing in for the system
// bus and logind in tests of the idle-sleep activity.

#include "tests/support/PythonWith.h"
#include "tests/support/TestSupport.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tarvel::test {

using namespace std::chrono_literals;

struct Inhibitor {
    QString what, who, why, mode;
};

// A private bus with python3-dbusmock's logind template on it, standing in for the system
// bus and logind. Each instance has its own bus, so tests do not see each other's locks.
class LogindStandIn {
public:
    // Why the stand-in cannot run here, if it cannot.
    static std::optional<QString> missingTools()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return QStringLiteral("dbus-daemon is not installed");
        // python() is empty when no interpreter could import dbusmock, so this covers a missing
        // python3 as well as a missing module.
        if (python().isEmpty())
            return QStringLiteral("python3-dbusmock is not installed");
        return std::nullopt;
    }

    // With withLogind false only the bus is started, so running() stays false and tests can play a
    // system without logind.
    explicit LogindStandIn(bool withLogind = true)
    {
        application();
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address")});
        if (!m_bus.waitForStarted() || !m_bus.waitForReadyRead(5000))
            return;
        // The daemon prints its address as one line on standard output; trimming removes the
        // newline, which is not part of the address.
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        // Qt keeps connections by name for the whole process and hands back the existing one for a
        // known name. The daemon's process id keeps instances that live side by side apart.
        m_connectionName = QStringLiteral("logind-stand-in-%1").arg(m_bus.processId());
        m_connection = QDBusConnection::connectToBus(m_address, m_connectionName);
        if (!withLogind)
            return;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Set only in the child's environment, so the mock takes the private bus for the system
        // bus while the test process keeps its own settings.
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
        m_logind.setProcessEnvironment(environment);
        m_logind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_logind.start(python(), {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                                  QStringLiteral("logind")});
        // Starting the process does not mean the name is owned yet. The result is dropped here:
        // after a timeout running() answers false.
        spinUntil([this] {
            return m_connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")).value();
        }, 10s);
    }

    ~LogindStandIn()
    {
        QDBusConnection::disconnectFromBus(m_connectionName);
        // logind goes first because it is a client of the bus. Each process gets 3 s to end after
        // terminate() before it is killed, and the last wait reaps it.
        for (QProcess* process : {&m_logind, &m_bus}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(3000))
                    process->kill();
                process->waitForFinished(3000);
            }
        }
    }

    bool running() const
    {
        // The connection is tested first because interface() gives a null pointer when there is no
        // connection.
        return m_connection.isConnected()
               && m_connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")).value();
    }
    QDBusConnection connection() const { return m_connection; }

    // The locks logind holds now.
    std::vector<Inhibitor> inhibitors() const
    {
        const QDBusMessage reply = m_connection.call(logindCall(QStringLiteral("org.freedesktop.login1.Manager"),
                                                                QStringLiteral("ListInhibitors")));
        std::vector<Inhibitor> locks;
        // A failed call gives an empty list, the same as no locks, so check running() where the
        // difference matters.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return locks;
        // const matters: it selects the reading overloads of QDBusArgument instead of those that
        // build a message.
        const QDBusArgument list = reply.arguments().front().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            Inhibitor lock;
            uint uid = 0, pid = 0;
            list.beginStructure();
            // uid and pid are not kept, but they belong to each structure and must be read in this
            // order to match the reply.
            list >> lock.what >> lock.who >> lock.why >> lock.mode >> uid >> pid;
            list.endStructure();
            locks.push_back(lock);
        }
        list.endArray();
        return locks;
    }

    // How many Inhibit calls logind has received.
    int inhibitCalls() const
    {
        const QDBusMessage reply =
            m_connection.call(logindCall(QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetCalls")));
        // -1 marks a failed query, so it cannot be mistaken for zero calls.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return -1;
        int count = 0;
        const QDBusArgument calls = reply.arguments().front().value<QDBusArgument>();
        calls.beginArray();
        while (!calls.atEnd()) {
            qulonglong time = 0;
            QString method;
            QVariantList arguments;
            calls.beginStructure();
            calls >> time >> method >> arguments;
            calls.endStructure();
            // Only the method name counts: a log of Inhibit, ListInhibitors, Inhibit gives 2.
            count += method == QStringLiteral("Inhibit") ? 1 : 0;
        }
        calls.endArray();
        return count;
    }

private:
    static QString python()
    {
        // The probe starts interpreters, so its answer, even an empty one, is kept for the whole
        // process.
        static const QString found = pythonWith(QStringLiteral("import dbusmock"));
        return found;
    }

    static QDBusMessage logindCall(const QString& interface, const QString& method)
    {
        return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                              QStringLiteral("/org/freedesktop/login1"), interface, method);
    }

    QProcess m_bus;
    QProcess m_logind;
    QString m_address;
    QString m_connectionName;
    // QDBusConnection has no default constructor; this placeholder is replaced once the bus has
    // given its address.
    QDBusConnection m_connection{QString()};
};

#define SKIP_WITHOUT_STAND_IN()                                          \
    if (const auto missing = LogindStandIn::missingTools())              \
    GTEST_SKIP() << "no logind stand-in: " << missing->toStdString()

}  // namespace tarvel::test
