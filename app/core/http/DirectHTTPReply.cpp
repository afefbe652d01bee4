/*
 * Runs one HTTP/1.1 exchange over a TCP socket and presents it as a network reply. The constructor
 * starts connecting; once connected, the request is written, and from then on socket data goes
 * through a parser driven by one stage variable: status line, headers, then a body ended by
 * length, by chunks or by the peer's close. Decoded body waits in a buffer until the reader takes
 * it, and reading from the socket pauses while that buffer is full. Each exchange ends once,
 * through complete() or fail(), and since a slot may abort the reply during a signal, the code
 * checks for the end after emitting.
 */
#include "app/core/http/DirectHTTPReply.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>

#include <algorithm>
#include <optional>

namespace tarvel {

namespace {

// How much is taken from the socket at a time, and how much decoded body may wait for its
// reader when the reply has no read-buffer size of its own.
constexpr qint64 socketSlice = 64 * 1024;

// A line ending in LF (CR LF or a bare LF) at the start of input, without its ending; none
// while the line is not complete.
std::optional<QByteArray> takeLine(QByteArray& input)
{
    // Without an LF the input is left untouched, so a line split over several reads is found whole
    // later. For "OK\r\nrest" the line is "OK" and "rest" stays in the input.
    const qsizetype end = input.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    QByteArray line = input.left(end);
    input.remove(0, end + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

}  // namespace

DirectHTTPReply::DirectHTTPReply(const QNetworkRequest& request, const QByteArray& method, QObject* parent)
    : QNetworkReply(parent), m_socket(this), m_method(method)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(method == "GET" ? QNetworkAccessManager::GetOperation : QNetworkAccessManager::CustomOperation);
    if (method != "GET")
        setAttribute(QNetworkRequest::CustomVerbAttribute, method);
    open(QIODevice::ReadOnly);
    // The peer is this machine or one reached directly; no proxy may stand between.
    m_socket.setProxy(QNetworkProxy::NoProxy);
    m_socket.setReadBufferSize(socketSlice);
    // The signals are connected before connectToHost(), so that no outcome of the connection can
    // be missed.
    connect(&m_socket, &QTcpSocket::connected, this, &DirectHTTPReply::sendRequest);
    connect(&m_socket, &QTcpSocket::readyRead, this, &DirectHTTPReply::receive);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &DirectHTTPReply::socketFailed);
    connect(&m_socket, &QTcpSocket::disconnected, this, &DirectHTTPReply::receive);
    const QUrl url = request.url();
    m_socket.connectToHost(url.host(), quint16(url.port(80)));
}

DirectHTTPReply::~DirectHTTPReply()
{
    // Disconnected first, because abort() can emit signals whose slots would then run on a reply
    // already being destroyed.
    m_socket.disconnect(this);
    m_socket.abort();
}

void DirectHTTPReply::abort()
{
    if (isFinished())
        return;
    fail(OperationCanceledError, QStringLiteral("Operation canceled"));
}

// The device is opened buffered, so bytes can sit in QIODevice's own buffer as well as in the
// decoded body; both count as available.
qint64 DirectHTTPReply::bytesAvailable() const { return m_body.size() + QIODevice::bytesAvailable(); }

qint64 DirectHTTPReply::readData(char* data, qint64 maxSize)
{
    const qint64 taken = std::min<qint64>(maxSize, m_body.size());
    std::copy_n(m_body.constData(), taken, data);
    m_body.remove(0, taken);
    // Room again for what the socket holds back.
    if (taken > 0 && !isFinished())
        QMetaObject::invokeMethod(this, &DirectHTTPReply::receive, Qt::QueuedConnection);
    // Zero means nothing for now; -1 is the end, given only once the reply has finished and its
    // body is used up.
    if (taken == 0 && isFinished())
        return -1;
    return taken;
}

void DirectHTTPReply::sendRequest()
{
    // Leaving the connecting stage is what lets receive() start to work.
    m_stage = Stage::statusLine;
    const QUrl url = request().url();
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    // The Host value keeps a port given in the URL but drops any user name and password.
    QByteArray head = m_method + ' ' + target + " HTTP/1.1\r\nHost: " +
                      url.authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toLatin1() + "\r\n";
    for (const QByteArray& name : request().rawHeaderList())
        head += name + ": " + request().rawHeader(name) + "\r\n";
    // No body is ever sent, so methods that might carry one say so explicitly and the peer does
    // not wait for it.
    if (m_method != "GET" && m_method != "HEAD")
        head += "Content-Length: 0\r\n";
    head += "Connection: close\r\n\r\n";
    m_socket.write(head);
}

void DirectHTTPReply::receive()
{
    if (isFinished() || m_stage == Stage::connecting)
        return;
    const qint64 room = readBufferSize() > 0 ? readBufferSize() : socketSlice;
    // Nothing more from the peer while the reader has not taken what is decoded: the socket's
    // own buffer fills and the kernel then holds the peer back.
    while (m_body.size() < room && m_socket.bytesAvailable() > 0) {
        m_input += m_socket.read(socketSlice);
        if (!parse())
            return;
    }
    // The close is judged only when the socket is drained. If the loop stopped because the body
    // buffer is full, bytes remain here, and the receive() queued by the next read comes back to
    // this check.
    if (m_socket.state() == QAbstractSocket::UnconnectedState && m_socket.bytesAvailable() == 0)
        peerClosed();
}

bool DirectHTTPReply::parse()
{
    // Each turn handles one line or one piece of body. True means the input is used as far as
    // possible and more is needed; false means the reply has ended and the caller must stop.
    for (;;) {
        if (isFinished())
            return false;
        switch (m_stage) {
        case Stage::connecting:
        case Stage::done:
            return false;
        case Stage::statusLine:
        case Stage::headers:
        case Stage::trailers: {
            const qsizetype before = m_input.size();
            const std::optional<QByteArray> line = takeLine(m_input);
            // The count includes line endings and is never reset, so interim answers, headers and
            // trailers share one limit. An unfinished line counts too: 65,000 bytes taken plus 600
            // waiting make 65,600, over the 65,536 allowed, so a line without an end cannot grow
            // unnoticed.
            m_headBytes += line ? before - m_input.size() : 0;
            if (m_headBytes + (line ? 0 : m_input.size()) > maximumHeadBytes) {
                fail(ProtocolFailure, QStringLiteral("The answer's headers are too long"));
                return false;
            }
            if (!line)
                return true;
            // Trailer lines are dropped unread; the empty one after them completes the reply and
            // yields false.
            const bool ok = m_stage == Stage::statusLine ? takeStatusLine(*line)
                            : m_stage == Stage::headers  ? takeHeader(*line)
                            : (line->isEmpty() ? (complete(), false) : true);
            if (!ok)
                return false;
            break;
        }
        case Stage::body:
        case Stage::chunkData:
            if (!takeBody())
                return false;
            // Still in the body: all input is taken and more must come.
            if (m_stage == Stage::body || m_stage == Stage::chunkData)
                return true;
            break;
        case Stage::chunkEnd: {
            const std::optional<QByteArray> line = takeLine(m_input);
            // Only CR LF or a bare LF may follow a chunk's data. One byte may be a CR whose LF is
            // still to come, but two bytes without an LF cannot be a valid ending.
            if (!line)
                return m_input.size() < 2 || (fail(ProtocolFailure, QStringLiteral("A chunk does not end")), false);
            if (!line->isEmpty()) {
                fail(ProtocolFailure, QStringLiteral("A chunk does not end"));
                return false;
            }
            m_stage = Stage::chunkSize;
            break;
        }
        case Stage::chunkSize: {
            const std::optional<QByteArray> line = takeLine(m_input);
            if (!line) {
                if (m_input.size() > 1024)
                    fail(ProtocolFailure, QStringLiteral("A chunk size is too long"));
                return !isFinished();
            }
            const qsizetype extension = line->indexOf(';');
            bool ok = false;
            // The size is hexadecimal and anything after a semicolon is ignored: "1a;x=y" gives
            // 26.
            const qint64 size = line->left(extension < 0 ? line->size() : extension).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                fail(ProtocolFailure, QStringLiteral("A chunk size is not a number"));
                return false;
            }
            m_remaining = size;
            // A chunk of size zero is the last one; only trailers follow it.
            m_stage = size == 0 ? Stage::trailers : Stage::chunkData;
            break;
        }
        }
    }
}

bool DirectHTTPReply::takeStatusLine(const QByteArray& line)
{
    // "HTTP/1.x NNN reason"
    bool ok = false;
    // In "HTTP/1.1 200 OK" the code is at positions 9 to 11 and the reason starts at 13. On a
    // shorter line mid() gives less or nothing, and the checks below refuse it.
    const int status = line.mid(9, 3).toInt(&ok);
    if (!line.startsWith("HTTP/1.") || line.size() < 12 || line[8] != ' ' || !ok || status < 100 || status > 999) {
        fail(ProtocolFailure, QStringLiteral("The answer is not HTTP"));
        return false;
    }
    m_status = status;
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, line.mid(13));
    m_stage = Stage::headers;
    return true;
}

bool DirectHTTPReply::takeHeader(const QByteArray& line)
{
    if (line.isEmpty()) {
        // An interim answer (100 Continue) is followed by the real one.
        if (m_status < 200) {
            m_stage = Stage::statusLine;
            return true;
        }
        return startBody();
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) {
        fail(ProtocolFailure, QStringLiteral("A header is not a header"));
        return false;
    }
    const QByteArray name = line.left(colon).trimmed();
    const QByteArray value = line.mid(colon + 1).trimmed();
    // Repeated headers are joined into one value. Two Content-Length lines of 5 thus become "5,
    // 5", which startBody() refuses as no number unless the body is chunked.
    const QByteArray earlier = rawHeader(name);
    setRawHeader(name, earlier.isEmpty() ? value : earlier + ", " + value);
    return true;
}

bool DirectHTTPReply::startBody()
{
    // Chunked coding takes precedence: a Content-Length beside it is neither parsed nor used.
    const bool chunked = rawHeader("Transfer-Encoding").toLower().contains("chunked");
    const QByteArray length = rawHeader("Content-Length");
    if (!chunked && !length.isEmpty()) {
        bool ok = false;
        m_remaining = length.toLongLong(&ok);
        if (!ok || m_remaining < 0) {
            fail(ProtocolFailure, QStringLiteral("The body's length is not a number"));
            return false;
        }
        setHeader(QNetworkRequest::ContentLengthHeader, m_remaining);
    }
    // These answers have no body whatever their headers announce, so a HEAD answer with a length
    // of 500 completes at once instead of waiting for 500 bytes.
    const bool empty = m_method == "HEAD" || m_status == 204 || m_status == 304;
    m_untilClose = !chunked && length.isEmpty() && !empty;
    m_stage = chunked ? Stage::chunkSize : Stage::body;
    // Emitted before any body is decoded, so a reader can refuse the answer by its headers; the
    // check after it catches an abort from such a slot.
    emit metaDataChanged();
    if (isFinished())
        return false;
    if (empty || (!chunked && !m_untilClose && m_remaining == 0)) {
        complete();
        return false;
    }
    return true;
}

bool DirectHTTPReply::takeBody()
{
    // With 10 bytes remaining and 14 in the input, 10 go to the body and 4 stay for the next
    // stage, such as the line ending after a chunk.
    const qint64 taken = m_untilClose ? m_input.size() : std::min<qint64>(m_remaining, m_input.size());
    if (taken > 0) {
        m_body += m_input.left(taken);
        m_input.remove(0, taken);
        if (!m_untilClose)
            m_remaining -= taken;
        emit readyRead();
        if (isFinished())
            return false;
    }
    // A body read until close leaves the remaining count at zero throughout, so zero alone does
    // not mean its end.
    if (m_remaining == 0 && !m_untilClose) {
        if (m_stage == Stage::chunkData) {
            m_stage = Stage::chunkEnd;
        } else {
            complete();
            return false;
        }
    }
    return true;
}

void DirectHTTPReply::socketFailed(QAbstractSocket::SocketError error)
{
    if (isFinished())
        return;
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
        // What is still buffered is parsed first; the close is judged after it.
        receive();
        break;
    case QAbstractSocket::ConnectionRefusedError:
        fail(ConnectionRefusedError, m_socket.errorString());
        break;
    case QAbstractSocket::HostNotFoundError:
        fail(HostNotFoundError, m_socket.errorString());
        break;
    case QAbstractSocket::SocketTimeoutError:
        fail(TimeoutError, m_socket.errorString());
        break;
    default:
        fail(UnknownNetworkError, m_socket.errorString());
        break;
    }
}

void DirectHTTPReply::peerClosed()
{
    if (isFinished())
        return;
    // A close is a proper end only for a body with neither length nor chunks; at any other stage
    // the answer was cut short.
    if (m_stage == Stage::body && m_untilClose)
        complete();
    else
        fail(RemoteHostClosedError, QStringLiteral("Connection closed"));
}

void DirectHTTPReply::complete()
{
    if (isFinished())
        return;
    m_stage = Stage::done;
    // Disconnected before the abort, so that closing the socket does not call back into receive()
    // or socketFailed(). Decoded body is kept and can still be read after finished().
    m_socket.disconnect(this);
    m_socket.abort();
    setFinished(true);
    emit finished();
}

void DirectHTTPReply::fail(NetworkError code, const QString& text)
{
    if (isFinished())
        return;
    m_stage = Stage::done;
    m_socket.disconnect(this);
    m_socket.abort();
    // Error and finished state are set before either signal, so slots see the final state, and an
    // abort() from one of them returns at once.
    setError(code, text);
    setFinished(true);
    emit errorOccurred(code);
    emit finished();
}

QNetworkReply* sendDirectRequest(QNetworkAccessManager& session, const QNetworkRequest& request,
                                 const QByteArray& method)
{
    if (request.url().scheme().compare(u"http", Qt::CaseInsensitive) == 0)
        return new DirectHTTPReply(request, method, &session);
    return session.sendCustomRequest(request, method);
}

}  // namespace tarvel
