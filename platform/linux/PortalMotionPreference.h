#pragma once

#include "platform/MotionPreference.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSet>

namespace tarvel {

// Reduced motion from the XDG desktop portal's Settings interface: GNOME's
// "enable-animations" set to false, or KDE's animation speed factor of 0. Reads once at
// start, without blocking, and follows SettingChanged; without a portal it stays false.
class PortalMotionPreference final : public MotionPreference {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString interface = QStringLiteral("org.freedesktop.portal.Settings");

    explicit PortalMotionPreference(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    bool reduceMotion() const override { return m_gnomeReduces || m_kdeReduces; }

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    void read(const QString& group, const QString& key);
    void apply(const QString& group, const QString& key, const QVariant& value);

    QDBusConnection m_bus;
    bool m_gnomeReduces = false;
    bool m_kdeReduces = false;
    QSet<QString> m_announced;  // "group/key" of every change heard of
};

}  // namespace tarvel
