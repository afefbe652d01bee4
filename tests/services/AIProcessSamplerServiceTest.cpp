// The AI-process service object behind the real listener frame on a bus: a CPU status scan
// that is held on purpose does not delay an application request.
#include "app/core/clients/AIProcessServiceClient.h"
#include "platform/SamplingServices.h"
#include "platform/linux/DBusServiceConnection.h"
#include "platform/linux/LinuxProcessTable.h"
#include "platform/linux/PrivateSessionBus.h"
#include "services/ai-process-sampler/AIProcessSamplerService.h"
#include "tests/services/ProcessTableFixture.h"
#include "tests/support/TestSupport.h"

#include <QStandardPaths>

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// A kernel log whose reading waits until the test lets it go.
class HeldKernelLog final : public KernelLog {
public:
    // Both the start time and the callback are ignored, so once released the scan sees a readable
    // log without a single message. That is why the status at the end says diagnosticsAvailable is
    // true.
    bool readSince(const QDateTime&, const std::function<void(const KernelLogMessage&)>&) override
    {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        // Waiting gives the mutex back, so entered() and release() can take it meanwhile. The
        // predicate also covers a release that came before the wait and wakeups without cause.
        m_changed.wait(lock, [this] { return m_released; });
        return true;
    }
    bool entered()
    {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
};

TEST(AIProcessSamplerServiceFrame, AHeldStatusScanDoesNotDelayApplicationRequests)
{
    test::application();
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    auto bus = PrivateSessionBus::start({});
    ASSERT_TRUE(bus);

    test::ProcessTree tree;
    // The explicit length of 16 keeps the NUL that ends the 15 characters of the path. The last
    // value is in KiB: 2048 comes back below as 2048 * 1024 bytes.
    tree.write({42, "claude", QByteArray("/usr/bin/claude\0", 16), 100, 2048});
    // The sources take ownership below; this raw pointer stays usable because the service outlives
    // the inner block.
    auto* kernelLog = new HeldKernelLog;
    CPUSystemStatusReader::Sources sources;
    sources.kernelLog.reset(kernelLog);
    AIProcessSamplerService service(
        std::make_unique<AIProcessSampler>(std::make_unique<LinuxProcessTable>(tree.root()), Clock::system()),
        std::make_unique<CPUSystemStatusReader>(std::move(sources), Clock::system()));
    // The service answers on a connection of its own, as a separate process would.
    {
        DBusServiceListener listener(QDBusConnection::connectToBus(bus->address(), QStringLiteral("frame-test-service")),
                                     sampling_services::aiProcessServiceName, sampling_services::aiProcessProtocol,
                                     service.methods());
        ASSERT_TRUE(listener.listen());

        // Half a minute per call keeps the held status request from running out of time while the
        // snapshot is fetched.
        AIProcessServiceClient client(std::make_shared<DBusServiceConnector>(ServiceCallBus::at(bus->address())),
                                      AIProcessServiceClient::Limits{30s, 30s});
        // The outer optional is empty until the call has ended; the inner one is empty when the
        // call ended without a status.
        std::optional<std::optional<QVariantMap>> status;
        // The lambda outlives its coroutine, which refers to it.
        auto readStatus = [&]() -> QCoro::Task<> { status = co_await client.readCPUStatus(); };
        auto statusTask = readStatus();
        // The scan must really be stuck before the snapshot is requested. Otherwise the snapshot
        // could be answered first and would show nothing about the two running side by side.
        ASSERT_TRUE(test::spinUntil([&] { return kernelLog->entered(); }));

        const auto snapshot = test::run(client.snapshot(QStringLiteral("Claude")));
        ASSERT_TRUE(snapshot.has_value());
        EXPECT_TRUE(snapshot->isRunning);
        EXPECT_EQ(snapshot->memoryBytes, 2048u * 1024u);
        EXPECT_FALSE(status.has_value()) << "the status is still being scanned";

        // Only now can the coroutine finish; spinUntil keeps the event loop turning so that the
        // reply arrives and fills the outer optional.
        kernelLog->release();
        ASSERT_TRUE(test::spinUntil([&] { return status.has_value(); }));
        ASSERT_TRUE(status->has_value());
        EXPECT_EQ((*status)->value(QStringLiteral("diagnosticsAvailable")), QVariant(true));
    }
}

}  // namespace
}  // namespace tarvel
