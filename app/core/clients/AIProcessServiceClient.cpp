/*
 * Carries each request over a connection of its own and turns whichever end comes first into the
 * awaited result. Both queries go through the same request routine; the application query also
 * decodes the dictionary, so a reply that fails decoding looks to the caller like no reply.
 */
#include "app/core/clients/AIProcessServiceClient.h"

#include "platform/SamplingServices.h"

namespace tarvel {

AIProcessServiceClient::AIProcessServiceClient(std::shared_ptr<ServiceConnector> connector)
    : AIProcessServiceClient(std::move(connector), Limits())
{
}

AIProcessServiceClient::AIProcessServiceClient(std::shared_ptr<ServiceConnector> connector, Limits limits)
    : AIProcessServiceClient(std::move(connector), plausible::maximumProcessors, limits)
{
}

AIProcessServiceClient::AIProcessServiceClient(std::shared_ptr<ServiceConnector> connector, qint64 processorCount,
                                               Limits limits)
    : m_connector(std::move(connector)), m_processorCount(processorCount), m_limits(limits)
{
}

QCoro::Task<std::optional<AIProcessMonitorSnapshot>> AIProcessServiceClient::snapshot(QString name)
{
    const auto payload = co_await readPayload(std::move(name));
    if (!payload)
        co_return std::nullopt;
    co_return AIProcessMonitorSnapshot::fromPayload(*payload, m_processorCount);
}

QCoro::Task<std::optional<QVariantMap>> AIProcessServiceClient::readCPUStatus()
{
    return readPayload(sampling_services::cpuStatusRequest);
}

QCoro::Task<std::optional<QVariantMap>> AIProcessServiceClient::readPayload(QString name)
{
    auto connection = m_connector->open(sampling_services::aiProcessServiceName, sampling_services::aiProcessProtocol);
    auto guard = std::make_shared<AIProcessMonitorReplyOnce>(connection);
    // Both handlers are in place before the connection is resumed, so an end reported right after
    // the start still finishes the guard.
    connection->setInterruptionHandler([guard] { guard->finishWithoutReply(); });
    connection->setInvalidationHandler([guard] { guard->finishWithoutReply(); });
    connection->resume();
    if (!connection->isUsable()) {
        // Finished before waiting: nothing is sent and no limit is started on this path, so
        // nothing else here would end the wait.
        guard->finishWithoutReply();
        co_return co_await guard->wait();
    }
    // Started ahead of the send, so the limit covers the whole exchange.
    guard->startLimit(name == sampling_services::cpuStatusRequest ? m_limits.cpuStatus : m_limits.application);
    connection->send(sampling_services::aiProcessMethod, {name},
                     [guard](const QVariantMap& reply) { guard->finishWithReply(reply); },
                     [guard](const QString& error) { guard->finishWithError(error); });
    // This frame lets go of the connection before it suspends; invalidating it is left to the
    // guard.
    connection.reset();
    co_return co_await guard->wait();
}

}  // namespace tarvel
