#include "platform/linux/TerminationSignals.h"

#include "platform/Log.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tarvel {

namespace {

constexpr std::array watchedSignals{SIGTERM, SIGINT, SIGHUP};

// Written by the handler, read by the event loop; -1 while no object watches. Both are set
// before the handlers are installed and cleared after they are removed.
int pipeReadEnd = -1;
int pipeWriteEnd = -1;

void restoreDefaults()
{
    for (const int number : watchedSignals)
        std::signal(number, SIG_DFL);
}

extern "C" void noteSignal(int number)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a signal that will end the program; this one adds nothing.
    [[maybe_unused]] const ssize_t written = ::write(pipeWriteEnd, &byte, 1);
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    if (pipeReadEnd >= 0) {
        qCWarning(lcApp) << "termination signals are already watched";
        return;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcApp) << "cannot watch termination signals: no pipe";
        return;
    }
    pipeReadEnd = ends[0];
    pipeWriteEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : watchedSignals) {
        if (::sigaction(number, &action, nullptr) != 0) {
            qCWarning(lcApp) << "cannot watch termination signal" << number;
            restoreDefaults();
            ::close(ends[0]);
            ::close(ends[1]);
            pipeReadEnd = -1;
            pipeWriteEnd = -1;
            return;
        }
    }
    m_notifier = std::make_unique<QSocketNotifier>(pipeReadEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    restoreDefaults();
    m_notifier.reset();
    ::close(pipeReadEnd);
    ::close(pipeWriteEnd);
    pipeReadEnd = -1;
    pipeWriteEnd = -1;
}

void TerminationSignals::readPipe()
{
    unsigned char numbers[16];
    const ssize_t count = ::read(pipeReadEnd, numbers, sizeof numbers);
    if (count <= 0)
        return;
    restoreDefaults();
    // Any later ones in the pipe only repeat the request.
    emit received(numbers[0]);
}

}  // namespace tarvel
