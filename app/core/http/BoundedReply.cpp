#include "app/core/http/BoundedReply.h"

#include "app/core/WaitEnd.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>

namespace tarvel {

namespace {

// How far Qt's network thread may read ahead of the body taken so far.
constexpr qint64 readAheadBytes = 64 * 1024;

// A body in any coding but the identity is refused: it was not asked for, and inflating it
// would let a small answer grow past every bound.
bool isEncoded(const QNetworkReply& reply)
{
    const QByteArray coding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    return !coding.isEmpty() && coding != "identity";
}

// The room a body is given at its first bytes: its announced length, or the bound and one
// byte when none is announced. Grown by doubling as it came, a body held up to twice its
// size, and every step left the one before as a hole in the heap, so that the three bodies
// of a poll near their bound cost about six times it. Room given at once never moves, and
// the pages a body does not reach are never touched, so they take no memory.
qsizetype firstRoom(const QNetworkReply& reply, qsizetype limit)
{
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() && length.toLongLong() >= 0 ? std::min<qsizetype>(length.toLongLong(), limit) : limit;
}

// Makes room for `needed` bytes, doubling but never past `limit`.
void growWithin(QByteArray& body, qsizetype needed, qsizetype limit)
{
    if (needed <= body.capacity())
        return;
    body.reserve(std::min(std::max(needed, 2 * body.capacity()), limit));
}

}  // namespace

void askForUnencodedBody(QNetworkRequest& request)
{
    // Given by the caller, the header keeps Qt from asking for compressed bodies and from
    // inflating whatever comes.
    request.setRawHeader("Accept-Encoding", "identity");
}

QCoro::Task<BoundedBody> receiveBounded(QPointer<QNetworkReply> reply, qint64 maximumBytes,
                                        std::chrono::milliseconds deadline)
{
    BoundedBody result;
    if (!reply)
        co_return result;
    const auto take = [&] {
        // An aborted reply is closed and has nothing more to give.
        // What is there, not what may come: a read of the bound's size would allocate that
        // much for every piece.
        if (reply->isOpen() && reply->bytesAvailable() > 0) {
            const qint64 wanted = std::min(reply->bytesAvailable(), maximumBytes + 1 - result.body.size());
            const qsizetype first = result.body.capacity() == 0 ? firstRoom(*reply, maximumBytes + 1) : 0;
            growWithin(result.body, std::max<qsizetype>(result.body.size() + wanted, first), maximumBytes + 1);
            const qsizetype before = result.body.size();
            result.body.resize(before + wanted);
            const qint64 got = reply->read(result.body.data() + before, wanted);
            result.body.truncate(before + std::max<qint64>(got, 0));
        }
        return result.body.size() <= maximumBytes;
    };
    WaitEnd wait;
    const auto refuse = [&](bool BoundedBody::*why) {
        result.*why = true;
        // Nothing of a refused body is used; its memory is free for the requests still running.
        result.body = QByteArray();
        // One that has failed already may never finish; aborting it would only report a
        // second error on it, which Qt refuses with a warning. The wait ends either way, and
        // the caller's disposal of the reply ends its request.
        if (reply && !reply->isFinished() && reply->error() == QNetworkReply::NoError)
            reply->abort();
        wait.end();
    };
    if (!reply->isFinished()) {
        reply->setReadBufferSize(readAheadBytes);
        QObject& watcher = wait.context();  // its end ends the connections below with this frame
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &watcher, [&] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (isEncoded(*reply))
                refuse(&BoundedBody::encoded);
            else if (length.isValid() && length.toLongLong() > maximumBytes)
                refuse(&BoundedBody::tooLarge);
        });
        QObject::connect(reply, &QIODevice::readyRead, &watcher, [&] {
            if (!take())
                refuse(&BoundedBody::tooLarge);
        });
        QObject::connect(reply, &QNetworkReply::finished, &watcher, [&] { wait.end(); });
        QObject::connect(reply, &QObject::destroyed, &watcher, [&] { wait.end(); });
        QTimer timer;
        timer.setSingleShot(true);
        // The whole deadline, never less: a coarse timer may end it 5 % early.
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &watcher, [&] { refuse(&BoundedBody::timedOut); });
        timer.start(deadline);
        co_await wait.ended();
    }
    if (reply && !result.tooLarge && !result.timedOut && !result.encoded) {
        if (isEncoded(*reply))
            result.encoded = true;
        else if (!take())
            result.tooLarge = true;
        if (result.encoded || result.tooLarge)
            result.body = QByteArray();
    }
    co_return result;
}

void disposeReply(QNetworkReply* reply)
{
    if (!reply)
        return;
    QCoreApplication::removePostedEvents(reply, QEvent::MetaCall);
    reply->deleteLater();
}

}  // namespace tarvel
