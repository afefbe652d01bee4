#pragma once

#include "app/core/clients/OllamaMonitorClient.h"
#include "app/core/clients/ServiceReplyOnce.h"
#include "app/core/PlausibleFigures.h"
#include "platform/ServiceConnection.h"

#include <chrono>
#include <memory>

namespace tarvel {

// The guard of one request to the Ollama service. A reply invalidates the connection and
// resumes the caller with the decoded snapshot (nothing when it does not decode); an error or
// the service going away resumes it with nothing and leaves the connection alone, since its
// call is over already; the time limit ends the call and resumes it with nothing.
class OllamaMonitorReplyOnce final : public ReplyOnce<OllamaMonitorSnapshot> {
public:
    // The machine's processor count bounds the CPU figure of a reply.
    explicit OllamaMonitorReplyOnce(std::shared_ptr<ServiceConnection> connection,
                                    qint64 processorCount = plausible::maximumProcessors)
        : ReplyOnce(std::move(connection)), m_processorCount(processorCount)
    {
    }

    void finishWithReply(const QVariantMap& reply);
    void finishWithError(const QString&) { finishWithoutReply(); }
    void finishWithoutReply() { finish(std::nullopt, false); }

private:
    const qint64 m_processorCount;
};

// Asks the Ollama sampling service over one new connection per request. A request that gets
// no answer within limit (5 s by default) gives nothing, so a hung service cannot hold a
// refresh pass for ever. The machine's processor count bounds the CPU figure a reply may
// carry; without it, the most processors a kernel is built for do.
class OllamaServiceClient final : public OllamaMonitorClient {
public:
    explicit OllamaServiceClient(std::shared_ptr<ServiceConnector> connector,
                                 std::chrono::milliseconds limit = defaultLimit);
    OllamaServiceClient(std::shared_ptr<ServiceConnector> connector, qint64 processorCount,
                        std::chrono::milliseconds limit = defaultLimit);

    QCoro::Task<std::optional<OllamaMonitorSnapshot>> readSnapshot() override;

private:
    static constexpr std::chrono::milliseconds defaultLimit{5000};

    std::shared_ptr<ServiceConnector> m_connector;
    qint64 m_processorCount;
    std::chrono::milliseconds m_limit;
};

}  // namespace tarvel
