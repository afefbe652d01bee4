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

// What each signal did before it was watched. One the program was started with ignored
// (nohup's SIGHUP, a background job's SIGINT) is left ignored: whoever started it asked for that.
std::array<struct sigaction, watchedSignals.size()> previousActions{};
std::array<bool, watchedSignals.size()> watching{};

void restorePrevious()
{
    for (std::size_t i = 0; i < watchedSignals.size(); ++i) {
        if (watching[i])
            ::sigaction(watchedSignals[i], &previousActions[i], nullptr);
        watching[i] = false;
    }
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
    for (std::size_t i = 0; i < watchedSignals.size(); ++i) {
        const int number = watchedSignals[i];
        if (::sigaction(number, nullptr, &previousActions[i]) == 0 && previousActions[i].sa_handler == SIG_IGN)
            continue;
        if (::sigaction(number, &action, nullptr) != 0) {
            qCWarning(lcApp) << "cannot watch termination signal" << number;
            restorePrevious();
            ::close(ends[0]);
            ::close(ends[1]);
            pipeReadEnd = -1;
            pipeWriteEnd = -1;
            return;
        }
        watching[i] = true;
    }
    m_notifier = std::make_unique<QSocketNotifier>(pipeReadEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    restorePrevious();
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
    restorePrevious();
    // Any later ones in the pipe only repeat the request.
    emit received(numbers[0]);
}

}  // namespace tarvel

// Compiled with this file rather than with the folder's other meta-objects, so that an
// executable using another class of the folder (a service) links neither this code nor its libraries.
#include "moc_TerminationSignals.cpp"
