/*
 * Checks receiveBounded, which collects the body of a network reply under a byte bound and a
 * deadline. A local server plays complete, oversized or absent answers, and a hand-made reply
 * plays a connection that has failed without finishing. Each test then disposes of the reply, lets
 * the event loop settle and expects no logged warning, so the clean-up is tested along with the
 * result.
 */
#include "app/core/clients/BoundedReply.h"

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
    // Ends after one header line, so each case has to add the blank line that closes the headers.
    // Connection: close lets a body without a length end when the connection does.
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
    const QByteArray far(1 << 20, 'a');
    const struct {
        const char* name;
        QByteArray answer;
        // Zero does not mean an empty body: it selects the looser check below, where up to 1001
        // bytes may have been read.
        qsizetype held;
        bool tooLarge;
    } cases[] = {
        {"exactly the bound", head + "Content-Length: 1000\r\n\r\n" + QByteArray(1000, 'a'), 1000, false},
        {"one byte past, announced", head + "Content-Length: 1001\r\n\r\n" + QByteArray(1001, 'a'), 0, true},
        {"far past, until closed", head + "\r\n" + far, 1001, true},
        {"far past, chunked",
         head + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(far.size(), 16) + "\r\n" + far + "\r\n0\r\n\r\n",
         1001, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.rawAnswer = c.answer;
        // Opened before the request and checked after disposal, so a warning from any stage of
        // this case is caught.
        test::LoggedWarnings warnings("default");
        QNetworkReply* reply = network.get(QNetworkRequest(server.baseURL()));
        const BoundedBody got = test::run(receiveBounded(reply, 1000, 45s));
        EXPECT_EQ(got.tooLarge, c.tooLarge);
        EXPECT_FALSE(got.timedOut);
        // Announced past the bound, nothing need be read at all; otherwise the one byte past
        // it is what tells a body too large, and nothing more is held.
        if (c.held == 0)
            EXPECT_LE(got.body.size(), 1001);
        else
            EXPECT_EQ(got.body.size(), c.held);
        disposeReply(reply);
        // Deferred deletions and late signals run here, while the warnings are still being
        // captured.
        ASSERT_TRUE(test::settle());
        EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.lines().join(u'\n').toStdString();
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
        // Queued, because nothing can be connected to the signal while the constructor runs. With
        // this as context, Qt drops the call if the reply is deleted first.
        QMetaObject::invokeMethod(this, [this] { emit errorOccurred(error()); }, Qt::QueuedConnection);
    }
    // The constructor has already set an error, so any abort logs the warning and fails the test.
    void abort() override
    {
        if (error() != NoError)
            qWarning("QNetworkReplyImplPrivate::error: Internal problem, this method must only be called once.");
    }

protected:
    // Zero means no data at present, so the body stays empty.
    qint64 readData(char*, qint64) override { return 0; }
};

TEST(BoundedReply, AReplyThatFailedAndNeverFinishesEndsAtTheDeadlineUnaborted)
{
    test::application();
    test::LoggedWarnings warnings("default");
    auto* reply = new BrokenReply;
    const BoundedBody got = test::run(receiveBounded(reply, 1000, 100ms));
    // The reported error alone does not end the wait; only the deadline does.
    EXPECT_TRUE(got.timedOut);
    EXPECT_TRUE(got.body.isEmpty());
    disposeReply(reply);
    ASSERT_TRUE(test::settle());
    EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.lines().join(u'\n').toStdString();
}

}  // namespace
}  // namespace tarvel
