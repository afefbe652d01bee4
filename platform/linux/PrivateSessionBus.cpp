/*
 * Runs a dbus-daemon as a child process and keeps one named Qt connection to it. start writes a
 * configuration into the temporary folder, launches the daemon on it, reads the address it prints
 * and connects. The object exists before any of this, so a failed step only has to return: the
 * destructor calls stop, which clears up whatever had been reached. connection and isRunning find
 * the connection again by its stored name.
 */
#include "platform/linux/PrivateSessionBus.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>

namespace tarvel {

namespace {

// A value inside a D-Bus address: bytes outside the always-allowed set are %-escaped.
QByteArray addressValue(const QString& text)
{
    QByteArray escaped;
    // Works on the encoded bytes, not on characters, so one non-ASCII letter may become several
    // escapes.
    for (const char c : QFile::encodeName(text)) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           c == '-' || c == '_' || c == '/' || c == '.' || c == '\\' || c == '*';
        // The cast to uchar keeps bytes above 127 from turning negative, and the padding gives two
        // digits: a tab becomes "%09", the byte 0xC3 "%c3".
        if (plain)
            escaped += c;
        else
            escaped += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
    }
    return escaped;
}

QByteArray configuration(const QString& socketFolder, const QStringList& activationFolders)
{
    QByteArray text =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n  <type>session</type>\n";
    // The path is escaped twice, for the address and then for XML. addressValue leaves only ASCII,
    // so fromLatin1 loses nothing.
    text += "  <listen>unix:dir=" + QString::fromLatin1(addressValue(socketFolder)).toHtmlEscaped().toUtf8() + "</listen>\n";
    text += "  <auth>EXTERNAL</auth>\n  <standard_session_servicedirs/>\n";
    for (const QString& folder : activationFolders)
        text += "  <servicedir>" + folder.toHtmlEscaped().toUtf8() + "</servicedir>\n";
    // Only this user can connect (EXTERNAL authentication), so everyone on the bus may talk.
    text +=
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n"
        "    <allow own=\"*\"/>\n"
        "  </policy>\n</busconfig>\n";
    return text;
}

}  // namespace

// Blocks the caller, up to five seconds for the launch and five more for the address. Call it from
// a thread that outlives the need for the bus: the death signal set below is sent when the thread
// that started the daemon ends.
std::unique_ptr<PrivateSessionBus> PrivateSessionBus::start(const QStringList& activationFolders)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return nullptr;
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<PrivateSessionBus> bus(new PrivateSessionBus);
    if (!bus->m_folder.isValid())
        return nullptr;
    const QString configPath = bus->m_folder.filePath(QStringLiteral("session.conf"));
    QFile config(configPath);
    const QByteArray text = configuration(bus->m_folder.path(), activationFolders);
    if (!config.open(QIODevice::WriteOnly) || config.write(text) != text.size())
        return nullptr;
    // Closing flushes Qt's write buffer; the daemon must find the whole file when it starts.
    config.close();

    bus->m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The daemon ends with the program even when the program is killed (a stopped systemd
    // unit), and its services follow it.
    bus->m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // With --nofork the daemon stays our direct child, so its state, process id and termination
    // are those of m_daemon. The address arrives on standard output, which stays piped while
    // errors are forwarded.
    bus->m_daemon.start(daemon, {QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                 QStringLiteral("--print-address"), QStringLiteral("--config-file=") + configPath});
    if (!bus->m_daemon.waitForStarted(5000))
        return nullptr;
    const QDeadlineTimer deadline(5000);
    // Output may arrive in pieces, so wait for a full line, but give up when the daemon exits or
    // time runs out.
    while (bus->m_daemon.state() == QProcess::Running && !bus->m_daemon.canReadLine() && !deadline.hasExpired())
        bus->m_daemon.waitForReadyRead(int(deadline.remainingTime()));
    bus->m_address = QString::fromUtf8(bus->m_daemon.readLine()).trimmed();
    if (bus->m_address.isEmpty())
        return nullptr;
    // The process id tells this connection from that of another such bus in the program. The name
    // is stored before connecting, so stop also drops a connection that failed.
    bus->m_connectionName = QStringLiteral("tarvel-private-session-bus-%1").arg(bus->m_daemon.processId());
    if (!QDBusConnection::connectToBus(bus->m_address, bus->m_connectionName).isConnected())
        return nullptr;
    return bus;
}

PrivateSessionBus::~PrivateSessionBus() { stop(); }

void PrivateSessionBus::stop()
{
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        // Asks first, then kills, so this can block for about six seconds at worst.
        if (!m_daemon.waitForFinished(3000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(3000);
        }
    }
    // Comes last, since the daemon's socket is in this folder.
    m_folder.remove();
}

QDBusConnection PrivateSessionBus::connection() const
{
    return QDBusConnection(m_connectionName);
}

// Both are tested because the connection can be lost while the daemon still runs.
bool PrivateSessionBus::isRunning() const
{
    return m_daemon.state() == QProcess::Running && connection().isConnected();
}

}  // namespace tarvel
