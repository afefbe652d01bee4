/*
 * Ends the sending half of a connection, either directly or through a duplicate descriptor that
 * first sends some last bytes and is then closed, leaving the original descriptor open.
 */
#include "platform/Sockets.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvel {

void shutDownSending(qintptr socketDescriptor)
{
    // A failure leaves the connection to close the ordinary way.
    (void)::shutdown(int(socketDescriptor), SHUT_WR);
}

SocketDuplicate::SocketDuplicate(qintptr socketDescriptor)
{
    if (socketDescriptor >= 0)
        m_descriptor = ::fcntl(int(socketDescriptor), F_DUPFD_CLOEXEC, 0);
}

SocketDuplicate::~SocketDuplicate()
{
    close();
}

void SocketDuplicate::sendAndClose(const QByteArray& bytes)
{
    if (m_descriptor < 0)
        return;
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_DONTWAIT makes a full send buffer end the loop instead of blocking the caller, and
        // MSG_NOSIGNAL turns a vanished peer into an error return rather than a SIGPIPE.
        const ssize_t n = ::send(m_descriptor, bytes.constData() + sent, size_t(bytes.size() - sent),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    (void)::shutdown(m_descriptor, SHUT_WR);
    close();
}

void SocketDuplicate::close()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    // The reset lets the destructor run after sendAndClose without closing the same number twice.
    m_descriptor = -1;
}

}  // namespace tarvel
