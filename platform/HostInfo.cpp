/*
 * Keeps one process-wide HostInfo, which shared() hands out: a fallback built from Qt's own calls
 * until install() puts another in its place.
 */
#include "platform/HostInfo.h"

#include <QElapsedTimer>
#include <QSysInfo>
#include <QThread>

namespace tarvel {

namespace {

class FallbackHostInfo final : public HostInfo {
public:
    std::optional<QString> localizedHostName() const override { return std::nullopt; }
    QString processHostName() const override { return QSysInfo::machineHostName(); }
    QString operatingSystemVersion() const override { return QSysInfo::prettyProductName(); }
    QString processorName() const override { return QSysInfo::currentCpuArchitecture(); }
    int processorCount() const override { return QThread::idealThreadCount(); }
    quint64 physicalMemory() const override { return 0; }
    double systemUptime() const override { return 0; }
};

// A function-local static, so the fallback exists before the first caller reads it, even during
// static initialisation.
std::shared_ptr<const HostInfo>& installed()
{
    static std::shared_ptr<const HostInfo> info = std::make_shared<FallbackHostInfo>();
    return info;
}

}  // namespace

const HostInfo& HostInfo::shared() { return *installed(); }

void HostInfo::install(std::shared_ptr<const HostInfo> info)
{
    // A null is ignored, which lets shared() dereference without a check. Replacing may destroy
    // the previous object, so don't keep a shared() reference across this.
    if (info)
        installed() = std::move(info);
}

}  // namespace tarvel
