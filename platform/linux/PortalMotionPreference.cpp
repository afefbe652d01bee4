#include "platform/linux/PortalMotionPreference.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace tarvel {
namespace {

const QString gnomeGroup = QStringLiteral("org.gnome.desktop.interface");
const QString gnomeKey = QStringLiteral("enable-animations");
const QString kdeGroup = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kdeKey = QStringLiteral("AnimationDurationFactor");

// Read() wraps its answer in one more variant than the value needs; take off every layer.
QVariant unwrapped(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

}  // namespace

PortalMotionPreference::PortalMotionPreference(QDBusConnection bus, QObject* parent)
    : MotionPreference(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    // The whole message, so the subscription does not depend on QtDBus matching the
    // argument types to a slot signature.
    m_bus.connect(service, path, interface, QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QDBusMessage)));
    read(gnomeGroup, gnomeKey);
    read(kdeGroup, kdeKey);
}

void PortalMotionPreference::read(const QString& group, const QString& key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Read"));
    call << group << key;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, group, key] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        // No portal, or a key the desktop does not have: the preference stays as it is. A
        // change announced while the answer was on its way is newer than the answer.
        if (!reply.isError() && !m_announced.contains(group + u'/' + key))
            apply(group, key, unwrapped(reply.argumentAt(0)));
    });
}

void PortalMotionPreference::settingChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 3)
        return;
    const QString group = arguments[0].toString();
    const QString key = arguments[1].toString();
    m_announced.insert(group + u'/' + key);
    apply(group, key, unwrapped(arguments[2]));
}

void PortalMotionPreference::apply(const QString& group, const QString& key, const QVariant& value)
{
    const bool before = reduceMotion();
    if (group == gnomeGroup && key == gnomeKey && value.typeId() == QMetaType::Bool)
        m_gnomeReduces = !value.toBool();
    else if (group == kdeGroup && key == kdeKey && value.canConvert<double>())
        m_kdeReduces = value.toDouble() == 0.0;
    else
        return;
    if (reduceMotion() != before)
        emit changed();
}

}  // namespace tarvel

// Compiled with this file rather than with the folder's other meta-objects, so that an
// executable using another class of the folder (a service) links neither this code nor its libraries.
#include "moc_PortalMotionPreference.cpp"
