#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QTcpSocket>

class QNetworkAccessManager;

namespace tarvel {

// One plain-HTTP/1.1 exchange on a socket of the calling thread, as a reply like those of
// Qt's access manager: the request goes out as it is given (its raw headers, "Connection:
// close"), the answer's status, headers and body come back, and no redirect is followed.
// Used for peers that must not be trusted with Qt's own HTTP thread, which reads a chunk of
// any announced size whole, ahead of the reader and of any abort (measured: one endless
// announced chunk held 1 to 2.5 GB in the process before the abort took): here nothing is
// read from the socket while more than the read-buffer size of body waits to be read, so a
// peer can make the reply hold no more than that however it frames its body. Errors: a refused or
// unreachable peer as Qt reports them; a peer that closes before its answer is complete,
// RemoteHostClosedError; an answer that is not HTTP/1.x, ProtocolFailure; abort(),
// OperationCanceledError. An HTTP error status is no error: its body is the answer.
class DirectHTTPReply final : public QNetworkReply {
    Q_OBJECT
public:
    // The most a status line and its headers may take.
    static constexpr qsizetype maximumHeadBytes = 64 * 1024;

    DirectHTTPReply(const QNetworkRequest& request, const QByteArray& method, QObject* parent);
    ~DirectHTTPReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    enum class Stage { connecting, statusLine, headers, body, chunkSize, chunkData, chunkEnd, trailers, done };

    void sendRequest();
    void receive();
    // Takes what it can of the input; false once the reply has ended.
    bool parse();
    bool takeStatusLine(const QByteArray& line);
    bool takeHeader(const QByteArray& line);
    bool startBody();
    bool takeBody();
    void socketFailed(QAbstractSocket::SocketError error);
    void peerClosed();
    void complete();
    void fail(NetworkError code, const QString& text);

    QTcpSocket m_socket;
    QByteArray m_method;
    Stage m_stage = Stage::connecting;
    QByteArray m_input;      // received, not yet parsed
    QByteArray m_body;       // decoded body not yet read
    qsizetype m_headBytes = 0;
    qint64 m_remaining = 0;  // of the body or of the current chunk
    bool m_untilClose = false;
    int m_status = 0;
};

// Sends a request whose answer is bounded by its reader: plain http through a DirectHTTPReply,
// anything else through the access manager. The reply is a child of the access manager.
QNetworkReply* sendDirectRequest(QNetworkAccessManager& session, const QNetworkRequest& request,
                                 const QByteArray& method);

}  // namespace tarvel
