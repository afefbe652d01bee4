#pragma once

// A parent for the tests of the API: a real local monitor over fake readings and one
// running catalog application, and a stand-in for the VPN check.

#include "app/core/applications/AdditionalAIApplicationMonitor.h"
#include "app/link/MonitorAPIServer.h"
#include "platform/NetworkInterfaces.h"
#include "tests/support/LocalMonitorFixture.h"

#include <memory>

namespace tarvel::test {

// Stands in for the interface check: every peer counts as arriving through a VPN, or none.
class FixedTunnelAnswer final : public NetworkInterfaces {
public:
    explicit FixedTunnelAnswer(bool tunnel) : m_tunnel(tunnel) {}
    bool arrivesThroughTunnel(qintptr) const override { return m_tunnel; }

private:
    bool m_tunnel;
};

class ParentFixture : public LocalMonitorFixture {
protected:
    std::unique_ptr<LocalMonitor> monitor;
    std::unique_ptr<AdditionalAIApplicationMonitor> presence;

    // Starts the monitor with one pass done and "LM Studio" running.
    void startParent()
    {
        monitor = makeMonitor();
        monitor->start();
        pass(*monitor);
        applications->applications = {{QStringLiteral("lm-studio"), QStringLiteral("LM Studio"), 4242, QString()}};
        presence = std::make_unique<AdditionalAIApplicationMonitor>(
            std::vector<AdditionalAIApplicationDefinition>{
                {QStringLiteral("lm-studio"), QStringLiteral("LM Studio"), {QStringLiteral("lm-studio")},
                 {QStringLiteral("LM Studio")}, AdditionalAIApplicationDefinition::MonitoringSupport::presenceOnly,
                 QStringLiteral("起動の有無のみ監視します。")}},
            applications, *defaults);
        presence->refresh();
    }

    // The parent's API server over sources on port (0: any free one), listening; every peer
    // counts as arriving through a VPN, or none.
    std::unique_ptr<MonitorAPIServer> listeningServer(const MonitorAPISources& sources, bool admits = true,
                                                      quint16 port = 0)
    {
        MonitorAPIServerEnvironment env;
        env.clock = &clock;
        env.defaults = defaults.get();
        env.port = port;
        env.interfaces = std::make_shared<FixedTunnelAnswer>(admits);
        auto server = std::make_unique<MonitorAPIServer>(sources, env);
        server->start();
        EXPECT_TRUE(server->isListening());
        return server;
    }
};

}  // namespace tarvel::test
