#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tarvel {

// Facts about this machine that the snapshots carry.
class HostInfo {
public:
    virtual ~HostInfo() = default;

    // The name the user gave the machine (pretty host name), if any.
    virtual std::optional<QString> localizedHostName() const = 0;
    // The network host name of the process.
    virtual QString processHostName() const = 0;
    // Human-readable operating-system text, with the kernel release.
    virtual QString operatingSystemVersion() const = 0;
    // The processor's own model name.
    virtual QString processorName() const = 0;
    virtual int processorCount() const = 0;
    virtual quint64 physicalMemory() const = 0;
    // Seconds since the system started.
    virtual double systemUptime() const = 0;
};

}  // namespace tarvel
