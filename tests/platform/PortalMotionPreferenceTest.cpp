/*
 * Runs the motion preference against a fake desktop portal on a private dbus-daemon, so the
 * settings of the real desktop play no part. The fixture starts the daemon and reads its address,
 * connect() opens named connections to it, and publishPortal() puts the fake on the bus. A
 * preference then gets its value in two ways: from the answer to Read(), or from a SettingChanged
 * signal sent by announce(). Settings for the first way must be in the portal before the
 * preference is created.
 */
#include "platform/linux/PortalMotionPreference.h"

#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// The desktop portal's Settings interface with settings the test chooses. Read() answers in
// the portal's doubly wrapped form; an unknown setting is the portal's NotFound error.
class FakeSettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QHash<QString, QVariant> settings;  // "group/key" → value

public slots:
    // Called over the bus, since publishPortal() exports the slots. The caller gets either the
    // value or a D-Bus error, never an empty value for an unknown key.
    QDBusVariant Read(const QString& group, const QString& key)
    {
        const auto it = settings.constFind(group + u'/' + key);
        if (it == settings.constEnd()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), key);
            // Once an error reply has been sent, Qt sends no normal reply, so this value goes
            // nowhere.
            return {};
        }
        // The inner QDBusVariant holds the setting and the outer one is the return type: false
        // travels as a variant holding a variant holding false.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*it)));
    }

signals:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

public:
    // Set by publishPortal(). announce() uses it to find the connection that owns the service
    // name, so its signals come from the portal's own connection.
    QString connectionName;
};

// A private bus, optionally with the fake portal on it.
class PortalMotionPreferenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::application();
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        // Without forking, the daemon stays the child that QProcess knows, so TearDown() can end
        // it. The address it prints on standard output is the one line read below.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        ASSERT_TRUE(daemon.waitForStarted() && daemon.waitForReadyRead(5000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }

    // Runs after a skipped SetUp() too, when there are no names and no daemon. Qt keeps a
    // connection under its name until it is disconnected: a "client" left over from one test would
    // be handed to the next, still tied to a bus that has ended.
    void TearDown() override
    {
        for (const QString& name : names)
            QDBusConnection::disconnectFromBus(name);
        daemon.terminate();
        daemon.waitForFinished(3000);
    }

    // Records the name for TearDown(). Within one test every name must be new, because Qt returns
    // the existing connection for a name it already knows.
    QDBusConnection connect(const QString& name)
    {
        names << name;
        return QDBusConnection::connectToBus(address, name);
    }

    // The object is registered before the service name, so whoever sees the name finds the object
    // behind it. A failed assertion leaves this method but does not stop the test that called it.
    void publishPortal()
    {
        portal.connectionName = QStringLiteral("portal");
        QDBusConnection bus = connect(portal.connectionName);
        ASSERT_TRUE(bus.registerObject(PortalMotionPreference::path, &portal,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(bus.registerService(PortalMotionPreference::service));
    }

    // The value is wrapped once here, as the signal's signature has it, and not twice as in the
    // answer of Read().
    void announce(const QString& group, const QString& key, const QVariant& value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(PortalMotionPreference::path, PortalMotionPreference::interface,
                                                         QStringLiteral("SettingChanged"));
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        QDBusConnection(portal.connectionName).send(signal);
    }

    QProcess daemon;
    QString address;
    QStringList names;
    FakeSettingsPortal portal;
};

TEST_F(PortalMotionPreferenceTest, WithoutAPortalMotionIsNotReduced)
{
    PortalMotionPreference preference(connect(QStringLiteral("client")));
    // False is also what the preference starts with, so the wait gives a wrong change the time to
    // show itself.
    test::spin(200ms);
    EXPECT_FALSE(preference.reduceMotion());
}

TEST_F(PortalMotionPreferenceTest, ReadsTheDesktopsAnimationSetting)
{
    // The last row holds the text "false", which QVariant would convert to the Boolean false;
    // taking it for one would wrongly reduce motion.
    const struct {
        const char* group;
        const char* key;
        QVariant value;
        bool reduce;
    } cases[] = {
        {"org.gnome.desktop.interface", "enable-animations", false, true},
        {"org.gnome.desktop.interface", "enable-animations", true, false},
        {"org.kde.kdeglobals.KDE", "AnimationDurationFactor", 0.0, true},
        {"org.kde.kdeglobals.KDE", "AnimationDurationFactor", 0.5, false},
        {"org.gnome.desktop.interface", "enable-animations", QStringLiteral("false"), false},  // not a Boolean
    };
    publishPortal();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value.toString().toStdString());
        // With one setting left in the portal, a question for any other key gets the NotFound
        // error, so each case rests on its own key alone.
        portal.settings.clear();
        portal.settings.insert(QString::fromLatin1(c.group) + u'/' + QString::fromLatin1(c.key), c.value);
        PortalMotionPreference preference(connect(QStringLiteral("client-%1").arg(n++)));
        // A change to true can be waited for. False is the starting value, so there a fixed time
        // has to pass before the check means anything.
        if (c.reduce)
            EXPECT_TRUE(test::spinUntil([&] { return preference.reduceMotion(); }));
        else
            test::spin(200ms);
        EXPECT_EQ(preference.reduceMotion(), c.reduce);
    }
}

TEST_F(PortalMotionPreferenceTest, FollowsChangesOfTheSetting)
{
    publishPortal();
    portal.settings.insert(QStringLiteral("org.gnome.desktop.interface/enable-animations"), true);
    PortalMotionPreference preference(connect(QStringLiteral("client")));
    int changes = 0;
    QObject::connect(&preference, &MotionPreference::changed, [&] { ++changes; });
    EXPECT_FALSE(preference.reduceMotion());
    // Announced before or after the first answer arrives: the announcement is the newer.

    // The bus starts routing the signal to the new subscriber a moment after it subscribes;
    // the change is repeated until it arrives (repeats of one value change nothing more).
    ASSERT_TRUE(test::spinUntil([&] {
        announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), false);
        return preference.reduceMotion();
    }));
    // However many times the loop above announced false, the value changed once.
    EXPECT_EQ(changes, 1);
    // Another key of the same group must not count as a change. The final count of 2 covers this:
    // one for false, one for true, none for the cursor size.
    announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("cursor-size"), 48);
    announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), true);
    ASSERT_TRUE(test::spinUntil([&] { return !preference.reduceMotion(); }));
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace tarvel

#include "PortalMotionPreferenceTest.moc"
