#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroTask>

#include <chrono>

class QNetworkReply;

namespace tarvel {

// What a bounded wait for a reply saw besides what the reply itself reports.
struct BoundedBody {
    // What was read, never holding more than the bound plus one byte; empty when refused.
    QByteArray body;
    bool tooLarge = false;  // announced or delivered past the bound: the reply was aborted
    bool timedOut = false;  // not ended by the deadline: the reply was aborted
    bool encoded = false;   // the body came in a coding other than the identity: refused
};

// Asks for the body as it is: no compressed coding, which Qt would otherwise ask for and
// inflate on its own.
void askForUnencodedBody(QNetworkRequest& request);

// Waits for a reply to end, reading its body as it arrives so that Qt's network thread
// never runs more than a small buffer ahead (an idle-time limit or a progress signal
// lets it read on), refusing a body announced or delivered past `maximumBytes` or sent in
// any coding, and aborting the reply `deadline` after the call however steadily it
// trickles. Counted from the call, so a request still queued behind others times out too.
// The wait ends by the deadline whatever state the reply is in, and at once when the reply
// is deleted (the result is then empty). The caller disposes of the reply afterwards, which
// ends a request the reply could not abort.
QCoro::Task<BoundedBody> receiveBounded(QPointer<QNetworkReply> reply, qint64 maximumBytes,
                                        std::chrono::milliseconds deadline);

// Deletes a reply once control is back in the event loop, with nothing more delivered to it:
// Qt's network thread reports a connection closed without an answer twice, and the second
// report, still queued when the reply has finished, only makes the reply log that errors
// must be reported once.
void disposeReply(QNetworkReply* reply);

}  // namespace tarvel
