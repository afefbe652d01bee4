#pragma once

#include "platform/IdleSleepInhibitor.h"

#include <QDBusConnection>

namespace tarvel {

// Idle-sleep activities as logind "idle" inhibitor locks, taken with
// org.freedesktop.login1.Manager.Inhibit on the given bus (the system bus by default).
// The lock lives as long as the returned token holds logind's descriptor; a token dropped
// before logind answers drops the answer and its descriptor with it. Without logind the
// token holds nothing. Never takes the "sleep" lock, which would block a user's own suspend.
class LogindIdleSleepInhibitor final : public IdleSleepInhibitor {
public:
    explicit LogindIdleSleepInhibitor(QDBusConnection bus = QDBusConnection::systemBus());

    std::unique_ptr<IdleSleepActivity> begin(const QString& reason) override;

private:
    QDBusConnection m_bus;
};

}  // namespace tarvel
