#include "app/core/clients/OllamaServiceClient.h"

#include "platform/SamplingServices.h"

#include <QTimer>

namespace tarvel {

void OllamaMonitorReplyOnce::finishWithReply(const QVariantMap& reply, ServiceConnection& connection)
{
    if (!claimFinish())
        return;
    connection.invalidate();
    deliver(AIProcessMonitorSnapshot::fromPayload(reply));
}

void OllamaMonitorReplyOnce::finishWithoutReply()
{
    if (!claimFinish())
        return;
    deliver(std::nullopt);
}

OllamaServiceClient::OllamaServiceClient(std::shared_ptr<ServiceConnector> connector, std::chrono::milliseconds limit)
    : m_connector(std::move(connector)), m_limit(limit)
{
}

QCoro::Task<std::optional<OllamaMonitorSnapshot>> OllamaServiceClient::readSnapshot()
{
    auto guard = std::make_shared<OllamaMonitorReplyOnce>();
    auto connection = m_connector->open(sampling_services::ollamaServiceName, sampling_services::ollamaProtocol);
    connection->setInterruptionHandler([guard] { guard->finishWithoutReply(); });
    connection->setInvalidationHandler([guard] { guard->finishWithoutReply(); });
    connection->resume();
    if (!connection->isUsable()) {
        connection->invalidate();
        guard->finishWithoutReply();
        co_return co_await guard->wait();
    }
    QTimer::singleShot(m_limit, Qt::PreciseTimer, QCoreApplication::instance(), [guard] { guard->finishWithoutReply(); });
    // The reply handler holds the connection until the request is over; the connection drops
    // its handlers then, so the two do not keep each other alive.
    connection->send(sampling_services::ollamaMethod, {},
                     [guard, connection](const QVariantMap& reply) { guard->finishWithReply(reply, *connection); },
                     [guard](const QString& error) { guard->finishWithError(error); });
    co_return co_await guard->wait();
}

}  // namespace tarvel
