#pragma once

#include "app/core/clients/OllamaMonitorClient.h"
#include "app/core/clients/ServiceReplyOnce.h"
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
    using ReplyOnce::ReplyOnce;

    void finishWithReply(const QVariantMap& reply);
    void finishWithError(const QString&) { finishWithoutReply(); }
    void finishWithoutReply() { finish(std::nullopt, false); }
};

// Asks the Ollama sampling service over one new connection per request. A request that gets
// no answer within limit (5 s by default) gives nothing, so a hung service cannot hold a
// refresh pass for ever.
class OllamaServiceClient final : public OllamaMonitorClient {
public:
    explicit OllamaServiceClient(std::shared_ptr<ServiceConnector> connector,
                                 std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

    QCoro::Task<std::optional<OllamaMonitorSnapshot>> readSnapshot() override;

private:
    std::shared_ptr<ServiceConnector> m_connector;
    std::chrono::milliseconds m_limit;
};

}  // namespace tarvel
