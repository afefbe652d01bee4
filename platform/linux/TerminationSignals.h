#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace tarvel {

// Turns the signals that ask a program to end (SIGTERM from systemd, a logout or kill;
// SIGINT from a terminal; SIGHUP when the terminal goes) into a Qt signal on the thread that
// made this object, so they end the program the way its own quit does. The handler only
// writes the signal's number to a pipe, which is safe in a signal handler; the pipe's reader
// runs in the event loop. After the first, the signals have their earlier effect again (the
// default, for a program started normally): a second one ends a program whose quit hangs. A
// signal the program was started with ignored stays ignored. One object per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    // Gives the signals back their earlier effect.
    ~TerminationSignals() override;

    // False when the pipe or a handler could not be set up (logged); the signals then keep
    // their default effect.
    bool isWatching() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPipe();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace tarvel
