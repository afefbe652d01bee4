#include "app/core/http/BoundedReply.h"
#include "app/core/http/DirectHTTPReply.h"

#include "tests/support/FakeOllamaServer.h"
#include "tests/support/FileFaults.h"
#include "tests/support/TestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace tarvel {
namespace {

TEST(BoundedReply, HoldsNoMoreThanTheBoundAndOneByteAndRefusesWhatPassesIt)
{
    test::application();
    QNetworkAccessManager network;
    test::FakeOllamaServer server;
    ASSERT_TRUE(server.isListening());
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
    const QByteArray far(1 << 20, 'a');
    constexpr qint64 bound = 1000;
    const struct {
        const char* name;
        QByteArray answer;
        bool tooLarge;
    } cases[] = {
        {"exactly the bound", head + "Content-Length: 1000\r\n\r\n" + QByteArray(1000, 'a'), false},
        {"one byte past, announced", head + "Content-Length: 1001\r\n\r\n" + QByteArray(1001, 'a'), true},
        {"far past, until closed", head + "\r\n" + far, true},
        {"far past, chunked",
         head + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(far.size(), 16) + "\r\n" + far + "\r\n0\r\n\r\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.rawAnswer = c.answer;
        test::LoggedWarnings warnings("default");
        QNetworkReply* reply = network.get(QNetworkRequest(server.baseURL()));
        const BoundedBody got = test::run(receiveBounded(reply, bound, 45s));
        EXPECT_EQ(got.tooLarge, c.tooLarge);
        EXPECT_FALSE(got.timedOut);
        // A refused body is let go of at once: the requests still running may need the room.
        EXPECT_EQ(got.body.size(), c.tooLarge ? 0 : 1000);
        disposeReply(reply);
        ASSERT_TRUE(test::settle());
        EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.lines().join(u'\n').toStdString();
    }
}

// A body that comes in many pieces grows as it comes, but never to more room than the bound
// and one byte: grown by doubling, a body just under 1 MB would take 1 MiB or 2 MiB, and the
// child's three bodies of a poll near their 8 MiB bound twice what they hold.
TEST(BoundedReply, ABodyInManyPiecesTakesNoMoreRoomThanTheBound)
{
    test::application();
    QNetworkAccessManager network;
    test::FakeOllamaServer server;
    ASSERT_TRUE(server.isListening());
    const QByteArray body(1000000, 'a');
    for (const QByteArray& framing : {QByteArray("Content-Length: 1000000\r\n\r\n") + body,
                                      QByteArray("Transfer-Encoding: chunked\r\n\r\nF4240\r\n") + body +
                                          "\r\n0\r\n\r\n"}) {
        server.rawAnswer = "HTTP/1.1 200 OK\r\nConnection: close\r\n" + framing;
        for (const bool direct : {false, true}) {
            SCOPED_TRACE(direct ? "own client" : "Qt's client");
            QNetworkRequest request{QUrl(server.baseURL())};
            QNetworkReply* reply = direct ? sendDirectRequest(network, request, "GET") : network.get(request);
            const BoundedBody got = test::run(receiveBounded(reply, 1000000, 45s));
            EXPECT_FALSE(got.tooLarge);
            EXPECT_EQ(got.body, body);
            EXPECT_LE(got.body.capacity(), 1000001);
            // An announced body is given its room at once: it never moves as it grows.
            if (framing.startsWith("Content-Length")) {
                EXPECT_EQ(got.body.capacity(), 1000000);
            }
            disposeReply(reply);
            ASSERT_TRUE(test::settle());
        }
    }
}

TEST(BoundedReply, ASilentServerEndsAtTheDeadline)
{
    test::application();
    QNetworkAccessManager network;
    test::FakeOllamaServer server;
    ASSERT_TRUE(server.isListening());
    server.silent = true;
    test::LoggedWarnings warnings("default");
    QNetworkReply* reply = network.get(QNetworkRequest(server.baseURL()));
    const BoundedBody got = test::run(receiveBounded(reply, 1000, 100ms));
    EXPECT_TRUE(got.timedOut);
    EXPECT_FALSE(got.tooLarge);
    EXPECT_TRUE(got.body.isEmpty());
    disposeReply(reply);
    ASSERT_TRUE(test::settle());
    EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.lines().join(u'\n').toStdString();
}

// A reply whose connection broke: it has reported its error and never finishes. Aborting it
// is what Qt's own replies refuse with a warning, since the error is then reported twice.
class BrokenReply final : public QNetworkReply {
public:
    BrokenReply()
    {
        open(QIODevice::ReadOnly);
        setError(RemoteHostClosedError, QStringLiteral("Connection closed"));
        QMetaObject::invokeMethod(this, [this] { emit errorOccurred(error()); }, Qt::QueuedConnection);
    }
    void abort() override
    {
        if (error() != NoError)
            qWarning("QNetworkReplyImplPrivate::error: Internal problem, this method must only be called once.");
    }

protected:
    qint64 readData(char*, qint64) override { return 0; }
};

TEST(BoundedReply, AReplyThatFailedAndNeverFinishesEndsAtTheDeadlineUnaborted)
{
    test::application();
    test::LoggedWarnings warnings("default");
    auto* reply = new BrokenReply;
    const BoundedBody got = test::run(receiveBounded(reply, 1000, 100ms));
    EXPECT_TRUE(got.timedOut);
    EXPECT_TRUE(got.body.isEmpty());
    disposeReply(reply);
    ASSERT_TRUE(test::settle());
    EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.lines().join(u'\n').toStdString();
}

}  // namespace
}  // namespace tarvel
