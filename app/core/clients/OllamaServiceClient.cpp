#include "app/core/clients/OllamaServiceClient.h"

#include "platform/SamplingServices.h"

namespace tarvel {

void OllamaMonitorReplyOnce::finishWithReply(const QVariantMap& reply)
{
    // Decoded only by the finish that wins, though never under the lock.
    if (didFinish())
        return;
    finishWithResult(AIProcessMonitorSnapshot::fromPayload(reply, m_processorCount));
}

OllamaServiceClient::OllamaServiceClient(std::shared_ptr<ServiceConnector> connector, std::chrono::milliseconds limit)
    : OllamaServiceClient(std::move(connector), plausible::maximumProcessors, limit)
{
}

OllamaServiceClient::OllamaServiceClient(std::shared_ptr<ServiceConnector> connector, qint64 processorCount,
                                         std::chrono::milliseconds limit)
    : m_connector(std::move(connector)), m_processorCount(processorCount), m_limit(limit)
{
}

QCoro::Task<std::optional<OllamaMonitorSnapshot>> OllamaServiceClient::readSnapshot()
{
    auto connection = m_connector->open(sampling_services::ollamaServiceName, sampling_services::ollamaProtocol);
    auto guard = std::make_shared<OllamaMonitorReplyOnce>(connection, m_processorCount);
    connection->setInterruptionHandler([guard] { guard->finishWithoutReply(); });
    connection->setInvalidationHandler([guard] { guard->finishWithoutReply(); });
    connection->resume();
    if (!connection->isUsable()) {
        connection->invalidate();
        guard->finishWithoutReply();
        co_return co_await guard->wait();
    }
    guard->startLimit(m_limit);
    // The guard holds the connection until its first finish; the connection drops its
    // handlers when the request is over, so the two do not keep each other alive.
    connection->send(sampling_services::ollamaMethod, {},
                     [guard](const QVariantMap& reply) { guard->finishWithReply(reply); },
                     [guard](const QString& error) { guard->finishWithError(error); });
    connection.reset();
    co_return co_await guard->wait();
}

}  // namespace tarvel
