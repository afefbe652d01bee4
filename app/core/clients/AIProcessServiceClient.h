#pragma once

#include "app/core/clients/AIProcessMonitorClient.h"
#include "app/core/clients/ServiceReplyOnce.h"
#include "platform/ServiceConnection.h"

#include <chrono>
#include <memory>

namespace tarvel {

// The guard of one request to the AI-process service. Every finish, whichever comes first,
// invalidates the request's connection and resumes the caller: with the dictionary for a
// reply, with nothing otherwise.
class AIProcessMonitorReplyOnce final : public ReplyOnce<QVariantMap> {
public:
    explicit AIProcessMonitorReplyOnce(std::shared_ptr<ServiceConnection> connection)
        : m_connection(std::move(connection)) {}

    void finishWithReply(const QVariantMap& reply) { finish(reply); }
    void finishWithError(const QString&) { finish(std::nullopt); }
    void finishWithoutReply() { finish(std::nullopt); }

private:
    void finish(std::optional<QVariantMap> result);

    std::shared_ptr<ServiceConnection> m_connection;
};

// Asks the AI-process sampling service over one new connection per request. Keeps no state
// between requests. The CPU status gets 3 seconds; an application request gets
// applicationLimit (5 s by default), so a hung service cannot hold a refresh pass for ever.
class AIProcessServiceClient final : public AIProcessMonitorClient {
public:
    struct Limits {
        std::chrono::milliseconds cpuStatus{3000};
        std::chrono::milliseconds application{5000};
    };

    explicit AIProcessServiceClient(std::shared_ptr<ServiceConnector> connector);
    AIProcessServiceClient(std::shared_ptr<ServiceConnector> connector, Limits limits);

    QCoro::Task<std::optional<AIProcessMonitorSnapshot>> snapshot(QString name) override;
    QCoro::Task<std::optional<QVariantMap>> readCPUStatus() override;
    // One request for name, giving the service's dictionary as it came.
    QCoro::Task<std::optional<QVariantMap>> readPayload(QString name);

private:
    std::shared_ptr<ServiceConnector> m_connector;
    Limits m_limits;
};

}  // namespace tarvel
