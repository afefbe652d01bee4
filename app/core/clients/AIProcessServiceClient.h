#pragma once

#include "app/core/clients/AIProcessMonitorClient.h"
#include "app/core/clients/ServiceReplyOnce.h"
#include "app/core/PlausibleFigures.h"
#include "platform/ServiceConnection.h"

#include <chrono>
#include <memory>

namespace tarvel {

// The guard of one request to the AI-process service. Every finish, whichever comes first,
// invalidates the request's connection and resumes the caller: with the dictionary for a
// reply, with nothing otherwise.
class AIProcessMonitorReplyOnce final : public ReplyOnce<QVariantMap> {
public:
    using ReplyOnce::ReplyOnce;

    void finishWithReply(const QVariantMap& reply) { finishWithResult(reply); }
    void finishWithError(const QString&) { finish(std::nullopt, true); }
    void finishWithoutReply() { finish(std::nullopt, true); }
};

// Asks the AI-process sampling service over one new connection per request. Keeps no state
// between requests. The CPU status gets 3 seconds; an application request gets
// applicationLimit (5 s by default), so a hung service cannot hold a refresh pass for ever.
// The machine's processor count bounds the CPU figure a reply may carry; without it, the most
// processors a kernel is built for do.
class AIProcessServiceClient final : public AIProcessMonitorClient {
public:
    struct Limits {
        std::chrono::milliseconds cpuStatus{3000};
        std::chrono::milliseconds application{5000};
    };

    explicit AIProcessServiceClient(std::shared_ptr<ServiceConnector> connector);
    AIProcessServiceClient(std::shared_ptr<ServiceConnector> connector, Limits limits);
    AIProcessServiceClient(std::shared_ptr<ServiceConnector> connector, qint64 processorCount, Limits limits);

    QCoro::Task<std::optional<AIProcessMonitorSnapshot>> snapshot(QString name) override;
    QCoro::Task<std::optional<QVariantMap>> readCPUStatus() override;
    // One request for name, giving the service's dictionary as it came.
    QCoro::Task<std::optional<QVariantMap>> readPayload(QString name);

private:
    std::shared_ptr<ServiceConnector> m_connector;
    qint64 m_processorCount;
    Limits m_limits;
};

}  // namespace tarvel
