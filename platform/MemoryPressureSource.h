#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace tarvel {

enum class MemoryPressureLevel { normal, warning, critical };

// Watches the system's memory pressure. After resume() it delivers the current
// level once, then every change, on the thread that owns it. cancel() stops it for good.
class MemoryPressureSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MemoryPressureSource() override = default;

    virtual void resume() = 0;
    virtual void cancel() = 0;

signals:
    void levelReceived(tarvel::MemoryPressureLevel level);
};

using MemoryPressureSourceFactory = std::function<std::unique_ptr<MemoryPressureSource>()>;

}  // namespace tarvel
