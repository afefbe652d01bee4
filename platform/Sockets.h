#pragma once

#include <QtGlobal>

namespace tarvel {

// Half-closes a connected socket: the peer reads end-of-file after what was sent, while
// this side can still read what the peer sends. Qt's sockets have no such call.
void shutDownSending(qintptr socketDescriptor);

}  // namespace tarvel
