/*
 * Answers metric and host queries from public fields or fixed values, so a reading repeats until a
 * test changes its field, and an emptied optional reports no value. Pressure events go the other
 * way: the factory hands a source to its caller, and the test reaches that same source through a
 * shared slot to deliver a level.
 */
#pragma once

// Stand-ins for the operating system that tests set to exact values.

#include "platform/HostInfo.h"
#include "platform/MemoryPressureSource.h"
#include "platform/SystemMetrics.h"

#include <memory>
#include <optional>
#include <vector>

namespace tarvel::test {

class FakeSystemMetrics final : public SystemMetrics {
public:
    // One processor whose four counts add up to 1000. After addTicks(30, 70) the sum is 1100, so
    // two reads differ by 30 busy ticks in 100.
    std::optional<std::vector<ProcessorTicks>> processors = std::vector<ProcessorTicks>{{100, 50, 800, 50}};
    std::optional<std::vector<InterfaceCounters>> interfaces =
        std::vector<InterfaceCounters>{{QStringLiteral("lo"), true, 0, 0}, {QStringLiteral("eth0"), false, 0, 0}};
    std::optional<MemoryStatistics> memory = MemoryStatistics{16ull << 30, 8ull << 30};
    std::optional<SwapUsage> swap = SwapUsage{0, 0};
    std::optional<FileSystemCapacity> fileSystem = FileSystemCapacity{1000ull << 30, 500ull << 30};
    int reads = 0;  // processor reads, one per measurement

    // The read is counted even when processors is empty and the caller gets no value.
    std::optional<std::vector<ProcessorTicks>> processorTicks() override { ++reads; return processors; }
    std::optional<std::vector<InterfaceCounters>> interfaceCounters() override { return interfaces; }
    std::optional<MemoryStatistics> memoryStatistics() override { return memory; }
    std::optional<SwapUsage> swapUsage() override { return swap; }
    std::optional<FileSystemCapacity> fileSystemCapacity(const QString&) override { return fileSystem; }

    // Adds busy and idle ticks to the first processor.
    void addTicks(quint64 busy, quint64 idle)
    {
        (*processors)[0].user += busy;
        (*processors)[0].idle += idle;
    }
    // Adds bytes to the first non-loopback interface.
    void addBytes(quint64 received, quint64 sent)
    {
        // Iterates by reference so the sums stay in the field, which must hold a value here. With
        // the default list, "lo" is skipped and "eth0" grows.
        for (auto& i : *interfaces)
            if (!i.isLoopback) {
                i.receivedBytes += received;
                i.sentBytes += sent;
                return;
            }
    }
};

class FakeHostInfo final : public HostInfo {
public:
    std::optional<QString> prettyName = QStringLiteral("Test Machine");
    quint64 memoryBytes = 16ull << 30;

    std::optional<QString> localizedHostName() const override { return prettyName; }
    QString processHostName() const override { return QStringLiteral("test-host"); }
    QString operatingSystemVersion() const override { return QStringLiteral("Test OS 1.0"); }
    QString processorName() const override { return QStringLiteral("Test CPU"); }
    int processorCount() const override { return 4; }
    quint64 physicalMemory() const override { return memoryBytes; }
    double systemUptime() const override { return 1234; }
};

// A memory-pressure source the test drives by hand.
class FakeMemoryPressureSource final : public MemoryPressureSource {
public:
    bool resumed = false;
    bool cancelled = false;
    void resume() override { resumed = true; }
    void cancel() override { cancelled = true; }
    // Emits whatever the two flags say; they only record that resume() and cancel() were called.
    void deliver(MemoryPressureLevel level) { emit levelReceived(level); }
};

// Hands out FakeMemoryPressureSources and remembers the last one made.
struct FakeMemoryPressureSources {
    // Does not own the source: the inner pointer is null before the first one is made, and usable
    // only while the factory's caller keeps that source alive.
    std::shared_ptr<FakeMemoryPressureSource*> last = std::make_shared<FakeMemoryPressureSource*>(nullptr);
    std::shared_ptr<int> made = std::make_shared<int>(0);

    MemoryPressureSourceFactory factory() const
    {
        // Captures copies of the shared pointers, not this, so the factory may outlive the struct
        // and still update the same slot and count.
        return [last = last, made = made]() -> std::unique_ptr<MemoryPressureSource> {
            auto source = std::make_unique<FakeMemoryPressureSource>();
            *last = source.get();
            ++*made;
            return source;
        };
    }
};

}  // namespace tarvel::test
