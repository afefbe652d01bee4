#include "app/core/clients/BoundedReply.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <coroutine>

namespace tarvel {

namespace {

// How far Qt's network thread may read ahead of the body taken so far.
constexpr qint64 readAheadBytes = 64 * 1024;

// The end of one wait: whichever of the reply's finish, its destruction, a refusal or the
// deadline comes first resumes the waiter, once. The resumption is posted through an object
// of the waiting frame, so a frame that is destroyed first is never resumed. A reply that
// reports an error and then never finishes, or one that is deleted, cannot strand the wait.
class WaitEnd {
public:
    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        if (const auto waiting = std::exchange(m_waiting, nullptr))
            QMetaObject::invokeMethod(&m_context, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }
    QObject& context() { return m_context; }

    // Awaiting this resumes once the wait has ended.
    struct Awaiter {
        WaitEnd& wait;
        bool await_ready() const { return wait.m_ended; }
        void await_suspend(std::coroutine_handle<> waiting) { wait.m_waiting = waiting; }
        void await_resume() const {}
    };
    Awaiter ended() { return Awaiter{*this}; }

private:
    bool m_ended = false;
    std::coroutine_handle<> m_waiting;
    QObject m_context;  // last: its end drops a resumption still queued
};

// A body in any coding but the identity is refused: it was not asked for, and inflating it
// would let a small answer grow past every bound.
bool isEncoded(const QNetworkReply& reply)
{
    const QByteArray coding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    return !coding.isEmpty() && coding != "identity";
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
        if (reply->isOpen())
            result.body += reply->read(std::min(reply->bytesAvailable(), maximumBytes + 1 - result.body.size()));
        return result.body.size() <= maximumBytes;
    };
    WaitEnd wait;
    const auto refuse = [&](bool BoundedBody::*why) {
        result.*why = true;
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
