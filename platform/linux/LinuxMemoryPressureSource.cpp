#include "platform/linux/LinuxMemoryPressureSource.h"

#include "platform/Log.h"
#include "platform/linux/LinuxSystemMetrics.h"
#include "platform/linux/SystemFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tarvel {

namespace {

constexpr std::size_t warningTrigger = 0;
constexpr std::size_t criticalTrigger = 1;

MemoryPressureLevel levelOfTrigger(std::size_t index)
{
    return index == criticalTrigger ? MemoryPressureLevel::critical : MemoryPressureLevel::warning;
}

const char* modeName(LinuxMemoryPressureSource::Mode mode)
{
    switch (mode) {
    case LinuxMemoryPressureSource::Mode::pressureStall: return "pressure-stall triggers";
    case LinuxMemoryPressureSource::Mode::availableMemory: return "available-memory polling";
    case LinuxMemoryPressureSource::Mode::stopped: break;
    }
    return "nothing";
}

}  // namespace

LinuxMemoryPressureSource::LinuxMemoryPressureSource(const QString& root, Timings timings, QObject* parent)
    : MemoryPressureSource(parent), m_root(root), m_timings(timings)
{
    for (std::size_t i = 0; i < m_triggers.size(); ++i) {
        QTimer& quiet = m_triggers[i].quiet;
        quiet.setSingleShot(true);
        // A coarse timer may end the period up to 5 % early, letting a level go before it has
        // been quiet for the whole period.
        quiet.setTimerType(Qt::PreciseTimer);
        quiet.setInterval(m_timings.quietPeriod);
        connect(&quiet, &QTimer::timeout, this, [this] { deliver(stallLevel()); });
    }
    m_pollTimer.setInterval(m_timings.pollInterval);
    connect(&m_pollTimer, &QTimer::timeout, this, &LinuxMemoryPressureSource::pollAvailableMemory);
}

LinuxMemoryPressureSource::~LinuxMemoryPressureSource() { closeTriggers(); }

void LinuxMemoryPressureSource::resume()
{
    if (m_cancelled || m_mode != Mode::stopped)
        return;
    if (startPressureStall()) {
        m_mode = Mode::pressureStall;
        logMode();
        // Nothing tells the current stall before the first event, so the source starts at normal.
        QTimer::singleShot(0, this, [this] {
            if (m_mode == Mode::pressureStall)
                deliver(stallLevel());
        });
    } else {
        startAvailableMemoryPolling();
    }
}

void LinuxMemoryPressureSource::cancel()
{
    m_cancelled = true;
    m_mode = Mode::stopped;
    closeTriggers();
    m_pollTimer.stop();
}

bool LinuxMemoryPressureSource::startPressureStall()
{
    for (const QString& path : pressureFiles(m_root)) {
        if (placeTriggers(path))
            return true;
    }
    return false;
}

bool LinuxMemoryPressureSource::placeTriggers(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    for (std::size_t i = 0; i < m_triggers.size(); ++i) {
        const int fd = ::open(encoded.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 || !writeTrigger(fd, levelOfTrigger(i))) {
            m_refusal = path + QStringLiteral(": ") + QString::fromLocal8Bit(::strerror(errno));
            if (fd >= 0)
                ::close(fd);
            closeTriggers();
            return false;
        }
        Trigger& trigger = m_triggers[i];
        trigger.fd = fd;
        // The kernel reports a trigger event as POLLPRI, which Qt calls an exception.
        trigger.notifier = new QSocketNotifier(fd, QSocketNotifier::Exception, this);
        connect(trigger.notifier, &QSocketNotifier::activated, this,
                [this, i] { triggerActivated(levelOfTrigger(i)); });
    }
    return true;
}

void LinuxMemoryPressureSource::startAvailableMemoryPolling()
{
    m_mode = Mode::availableMemory;
    logMode();
    m_pollTimer.start();
    QTimer::singleShot(0, this, [this] {
        if (m_mode == Mode::availableMemory)
            pollAvailableMemory();
    });
}

void LinuxMemoryPressureSource::closeTriggers()
{
    for (Trigger& trigger : m_triggers) {
        // Later, not now: this may run inside the notifier's own signal (a receiver that
        // cancels), and a disabled notifier no longer watches the descriptor closed below.
        if (trigger.notifier) {
            trigger.notifier->setEnabled(false);
            trigger.notifier->deleteLater();
            trigger.notifier = nullptr;
        }
        trigger.quiet.stop();
        if (trigger.fd >= 0)
            ::close(trigger.fd);
        trigger.fd = -1;
    }
}

void LinuxMemoryPressureSource::triggerActivated(MemoryPressureLevel triggerLevel)
{
    const Trigger& trigger = m_triggers[triggerLevel == MemoryPressureLevel::critical ? criticalTrigger
                                                                                      : warningTrigger];
    if (trigger.fd >= 0 && triggerBroken(trigger.fd)) {
        // The cgroup went away or PSI was switched off: the triggers would report errors
        // forever, so poll instead.
        qCInfo(lcLocalMonitor) << "memory pressure triggers stopped working";
        closeTriggers();
        startAvailableMemoryPolling();
        return;
    }
    triggerFired(triggerLevel);
}

void LinuxMemoryPressureSource::triggerFired(MemoryPressureLevel triggerLevel)
{
    if (m_cancelled || triggerLevel == MemoryPressureLevel::normal)
        return;
    // Each trigger keeps its level up until it has been quiet for the quiet period; a
    // critical stall outranks a warning one still being reported.
    m_triggers[triggerLevel == MemoryPressureLevel::critical ? criticalTrigger : warningTrigger].quiet.start();
    deliver(stallLevel());
}

std::chrono::milliseconds LinuxMemoryPressureSource::heldFor(MemoryPressureLevel triggerLevel) const
{
    if (triggerLevel == MemoryPressureLevel::normal)
        return std::chrono::milliseconds::zero();
    const QTimer& quiet =
        m_triggers[triggerLevel == MemoryPressureLevel::critical ? criticalTrigger : warningTrigger].quiet;
    return quiet.isActive() ? std::max(quiet.remainingTimeAsDuration(), std::chrono::milliseconds::zero())
                            : std::chrono::milliseconds::zero();
}

MemoryPressureLevel LinuxMemoryPressureSource::stallLevel() const
{
    if (m_triggers[criticalTrigger].quiet.isActive())
        return MemoryPressureLevel::critical;
    if (m_triggers[warningTrigger].quiet.isActive())
        return MemoryPressureLevel::warning;
    return MemoryPressureLevel::normal;
}

void LinuxMemoryPressureSource::pollAvailableMemory()
{
    // LinuxSystemMetrics is cheap to make; its buffer is only worth keeping for the 2-second sampler.
    const auto memory = LinuxSystemMetrics(m_root).memoryStatistics();
    deliver(memory ? levelForAvailableMemory(memory->availableBytes, memory->totalBytes)
                   : MemoryPressureLevel::normal);
}

void LinuxMemoryPressureSource::deliver(MemoryPressureLevel level)
{
    if (m_cancelled || m_delivered == level)
        return;
    m_delivered = level;
    emit levelReceived(level);
}

void LinuxMemoryPressureSource::logMode() const
{
    // Once per program, and again only when the way changes.
    static Mode logged = Mode::stopped;
    if (logged == m_mode)
        return;
    logged = m_mode;
    if (m_mode == Mode::availableMemory && !m_refusal.isEmpty())
        qCInfo(lcLocalMonitor).nospace() << "memory pressure from " << modeName(m_mode) << " (triggers refused: "
                                         << m_refusal << ")";
    else
        qCInfo(lcLocalMonitor) << "memory pressure from" << modeName(m_mode);
}

QStringList LinuxMemoryPressureSource::pressureFiles(const QString& root)
{
    QStringList files;
    const QString systemWide = QDir::cleanPath(root + QStringLiteral("/proc/pressure/memory"));
    if (QFileInfo::exists(systemWide))
        files.append(systemWide);

    std::array<char, 4096> storage;
    const std::string cgroupFile = linux_files::underRoot(root, "proc/self/cgroup");
    const auto text = linux_files::readFileInto(cgroupFile.c_str(), storage.data(), storage.size());
    std::string_view lines = text.value_or(std::string_view());
    while (auto line = linux_files::nextLine(lines)) {
        if (line->substr(0, 3) != "0::")
            continue;
        const QString group = QString::fromUtf8(line->data() + 3, qsizetype(line->size() - 3));
        if (!group.startsWith(QLatin1Char('/')) || group.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            break;
        const QString ownGroup =
            QDir::cleanPath(root + QStringLiteral("/sys/fs/cgroup/") + group + QStringLiteral("/memory.pressure"));
        if (QFileInfo::exists(ownGroup))
            files.append(ownGroup);
        break;
    }
    return files;
}

QByteArray LinuxMemoryPressureSource::triggerText(MemoryPressureLevel level)
{
    // A 100 ms stall within a 2 s window; unprivileged triggers need windows in whole 2 s steps.
    QByteArray text = level == MemoryPressureLevel::critical ? QByteArrayLiteral("full 100000 2000000")
                                                             : QByteArrayLiteral("some 100000 2000000");
    text.append('\0');
    return text;
}

bool LinuxMemoryPressureSource::writeTrigger(int fd, MemoryPressureLevel level)
{
    const QByteArray text = triggerText(level);
    ssize_t written;
    do {
        written = ::write(fd, text.constData(), std::size_t(text.size()));
    } while (written < 0 && errno == EINTR);
    return written == text.size();
}

bool LinuxMemoryPressureSource::triggerBroken(int fd)
{
    pollfd entry{fd, POLLPRI, 0};
    if (::poll(&entry, 1, 0) < 0)
        return true;
    return (entry.revents & (POLLERR | POLLNVAL)) != 0;
}

MemoryPressureLevel LinuxMemoryPressureSource::levelForAvailableMemory(quint64 availableBytes, quint64 totalBytes)
{
    if (totalBytes == 0)
        return MemoryPressureLevel::normal;
    // Compared as available * 10 < total (and * 5), in 128 bits so no size overflows.
    const unsigned __int128 available = availableBytes;
    if (available * 10 < totalBytes)
        return MemoryPressureLevel::critical;
    if (available * 5 < totalBytes)
        return MemoryPressureLevel::warning;
    return MemoryPressureLevel::normal;
}

MemoryPressureSourceFactory linuxMemoryPressureSources(const QString& root)
{
    return [root]() -> std::unique_ptr<MemoryPressureSource> {
        return std::make_unique<LinuxMemoryPressureSource>(root);
    };
}

}  // namespace tarvel

// Compiled with this file rather than with the folder's other meta-objects, so that an
// executable using another class of the folder (a service) links neither this code nor its libraries.
#include "moc_LinuxMemoryPressureSource.cpp"
