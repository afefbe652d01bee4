#include "platform/Sockets.h"

#include <sys/socket.h>

namespace tarvel {

void shutDownSending(qintptr socketDescriptor)
{
    // A failure leaves the connection to close the ordinary way.
    (void)::shutdown(int(socketDescriptor), SHUT_WR);
}

}  // namespace tarvel
