#include "app/core/clients/BoundedReply.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QTimer>

#include <QCoroNetworkReply>

namespace tarvel {

namespace {

// How far Qt's network thread may read ahead of the body taken so far.
constexpr qint64 readAheadBytes = 64 * 1024;

}  // namespace

QCoro::Task<BoundedBody> receiveBounded(QPointer<QNetworkReply> reply, qint64 maximumBytes,
                                        std::chrono::milliseconds deadline)
{
    BoundedBody result;
    if (!reply)
        co_return result;
    const auto take = [&] {
        // An aborted reply is closed and has nothing more to give.
        if (reply->isOpen())
            result.body += reply->read(maximumBytes + 1 - result.body.size());
        return result.body.size() <= maximumBytes;
    };
    const auto refuse = [&](bool BoundedBody::*why) {
        result.*why = true;
        // One that has failed already is about to finish; aborting it would report a
        // second error on it, which Qt refuses with a warning.
        if (reply && !reply->isFinished() && reply->error() == QNetworkReply::NoError)
            reply->abort();
    };
    if (!reply->isFinished()) {
        reply->setReadBufferSize(readAheadBytes);
        QObject watcher;  // its end ends the connections below with this frame
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &watcher, [&] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > maximumBytes)
                refuse(&BoundedBody::tooLarge);
        });
        QObject::connect(reply, &QIODevice::readyRead, &watcher, [&] {
            if (!take())
                refuse(&BoundedBody::tooLarge);
        });
        QTimer timer;
        timer.setSingleShot(true);
        // The whole deadline, never less: a coarse timer may end it 5 % early.
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &watcher, [&] { refuse(&BoundedBody::timedOut); });
        timer.start(deadline);
        co_await reply.get();
    }
    if (reply && !result.tooLarge && !result.timedOut && !take())
        result.tooLarge = true;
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
