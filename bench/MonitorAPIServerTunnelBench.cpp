// Whole requests to the API server over a VPN-type path: a child namespace reaching the
// server in a parent namespace through a pair of tun devices and a userspace relay (the
// test tree's namespace helper). Needs root; reports an error otherwise.
#include "app/link/MonitorAPIServer.h"
#include "app/core/MonitorSettings.h"
#include "bench/BusyParent.h"
#include "platform/linux/LinuxNetworkInterfaces.h"
#include "tests/e2e/NetworkNamespaces.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <future>

using namespace tarvel;

namespace {

// The server on its own thread, in the parent namespace; it reads that namespace's
// interface types through the /sys a process started there sees.
class ServerThread : public QThread {
public:
    ServerThread(QString namespaceName, QString sysRoot, UserDefaults& defaults)
        : m_namespace(std::move(namespaceName)), m_sysRoot(std::move(sysRoot)), m_defaults(defaults) {}
    std::future<bool> listening() { return m_listening.get_future(); }

protected:
    void run() override
    {
        const int ns = open(("/var/run/netns/" + m_namespace.toStdString()).c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) {
            m_listening.set_value(false);
            return;
        }
        close(ns);
        MonitorAPISources sources = m_parent.sources();
        MonitorAPIServerEnvironment env;
        env.clock = &Clock::system();
        env.defaults = &m_defaults;
        env.interfaces = std::make_shared<LinuxNetworkInterfaces>(m_sysRoot);
        MonitorAPIServer server(sources, env);
        server.start();
        m_listening.set_value(server.isListening());
        exec();
    }

private:
    QString m_namespace;
    QString m_sysRoot;
    UserDefaults& m_defaults;
    bench::BusyParent m_parent;
    std::promise<bool> m_listening;
};

struct Setup {
    std::optional<QString> unavailable;
    std::unique_ptr<test::NamespacePair> namespaces;
    QProcess holder;  // a process in the parent namespace whose root shows that namespace's /sys
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<ServerThread> server;

    Setup()
    {
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        if ((unavailable = test::namespacesUnavailable()))
            return;
        namespaces = std::make_unique<test::NamespacePair>();
        if (!namespaces->error().isEmpty()) {
            unavailable = namespaces->error();
            return;
        }
        holder.start(QStringLiteral("ip"), {"netns", "exec", namespaces->parentName(), "sleep", "3600"});
        holder.waitForStarted();
        QThread::msleep(200);
        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("settings.conf")));
        // Every request comes from one device: its lease must outlive a long run.
        defaults->setValue(MonitorSettings::longSessionAllowedKey, true);
        server = std::make_unique<ServerThread>(namespaces->parentName(),
                                                QStringLiteral("/proc/%1/root").arg(holder.processId()), *defaults);
        auto listening = server->listening();
        server->start();
        if (!listening.get())
            unavailable = QStringLiteral("the server did not listen in the parent namespace");
    }
    ~Setup()
    {
        if (server) {
            server->quit();
            server->wait();
        }
        holder.kill();
        holder.waitForFinished();
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

void request(benchmark::State& state, const QByteArray& bytes)
{
    Setup& s = setup();
    if (s.unavailable) {
        state.SkipWithError(s.unavailable->toStdString().c_str());
        return;
    }
    size_t received = 0;
    for (auto _ : state) {
        const QByteArray answer = s.namespaces->requestFromChild(test::NamespacePair::parentTunAddress,
                                                                 monitor_api::defaultPort, bytes);
        if (!answer.startsWith("HTTP/1.1 200 OK")) {
            state.SkipWithError(("unexpected answer: " + answer.left(120)).toStdString().c_str());
            return;
        }
        received = size_t(answer.size());
    }
    state.counters["responseBytes"] = double(received);
}

void BM_SnapshotOverTunnel(benchmark::State& state)
{
    request(state, "GET /api/v1/snapshot HTTP/1.1\r\nHost: parent\r\n\r\n");
}
void BM_Events100OverTunnel(benchmark::State& state)
{
    request(state, "GET /api/v1/events?limit=100 HTTP/1.1\r\nHost: parent\r\n\r\n");
}

}  // namespace

BENCHMARK(BM_SnapshotOverTunnel)->UseRealTime();
BENCHMARK(BM_Events100OverTunnel)->UseRealTime();
