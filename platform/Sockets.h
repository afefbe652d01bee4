#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace tarvel {

// Half-closes a connected socket: the peer reads end-of-file after what was sent, while
// this side can still read what the peer sends. Qt's sockets have no such call.
void shutDownSending(qintptr socketDescriptor);

// A second descriptor of a connected socket. Qt closes its own descriptor as soon as it
// reads the peer's end of file, although a peer that has only shut its sending side still
// waits for an answer; this one stays open until closed here.
class SocketDuplicate {
public:
    explicit SocketDuplicate(qintptr socketDescriptor);
    ~SocketDuplicate();
    SocketDuplicate(const SocketDuplicate&) = delete;
    SocketDuplicate& operator=(const SocketDuplicate&) = delete;

    // Hands the bytes to the kernel without waiting (a short answer always fits; a peer
    // that is gone altogether gets nothing), shuts the sending side and closes.
    void sendAndClose(const QByteArray& bytes);
    void close();

private:
    int m_descriptor = -1;
};

}  // namespace tarvel
