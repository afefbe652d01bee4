#pragma once

// A reply that sends its request through a real access manager and keeps the answer from
// its client until the test lets it through: a poll can be held open at a chosen step.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace tarvel::test {

class HeldReply final : public QNetworkReply {
public:
    HeldReply(QNetworkAccessManager& network, const QNetworkRequest& request, const QByteArray& method)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::CustomOperation);
        m_real = network.sendCustomRequest(request, method);
        QObject::connect(m_real, &QNetworkReply::finished, this, [this] { m_answered = true; finishIfLetThrough(); });
    }
    ~HeldReply() override
    {
        if (m_real)
            m_real->deleteLater();
    }

    // The real request has its answer (the parent has served it).
    bool answered() const { return m_answered; }
    // The client gets the answer as soon as there is one.
    void letThrough()
    {
        m_letThrough = true;
        finishIfLetThrough();
    }

    void abort() override
    {
        if (isFinished())
            return;
        if (m_real)
            m_real->abort();
        setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        finish();
    }
    qint64 bytesAvailable() const override { return m_body.size() - m_offset + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_body.size() - m_offset);
        memcpy(data, m_body.constData() + m_offset, size_t(n));
        m_offset += n;
        return n;
    }

private:
    void finishIfLetThrough()
    {
        if (!m_letThrough || !m_answered || isFinished())
            return;
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute,
                     m_real->attribute(QNetworkRequest::HttpStatusCodeAttribute));
        if (m_real->error() != NoError)
            setError(m_real->error(), m_real->errorString());
        m_body = m_real->readAll();
        finish();
    }
    void finish()
    {
        open(QIODevice::ReadOnly);
        setFinished(true);
        emit finished();
    }

    QPointer<QNetworkReply> m_real;
    QByteArray m_body;
    qint64 m_offset = 0;
    bool m_answered = false;
    bool m_letThrough = false;
};

}  // namespace tarvel::test
