/*
 * Picks the Qt platform from the displays that answer a probe, then judges from the platform
 * actually running whether there is a window. prepare() must run before the application object
 * exists, since Qt reads QT_QPA_PLATFORM while it is built; applicationBuilt() follows once it is.
 * The probe results and the request stay in the object, so a later headless reason rests on the
 * same findings as the request.
 */
#include "app/frame/DisplayStart.h"

#include "app/core/MonitorAppRole.h"

#include <QtGlobal>

#include <cstring>

namespace tarvel {

namespace {

constexpr const char* offscreen = "offscreen";

// Platforms that show nothing to anyone.
bool showsNothing(QStringView platformName) { return platformName == u"offscreen" || platformName == u"minimal"; }

}  // namespace

QByteArray DisplayStart::platformRequest(bool userChosePlatform, const DisplayServers& servers)
{
    if (userChosePlatform)
        return {};
    if (servers.x11Reachable && servers.waylandReachable)
        return {};
    if (servers.x11Reachable)
        return QByteArray("xcb;") + offscreen;
    if (servers.waylandReachable)
        return QByteArray("wayland;") + offscreen;
    return offscreen;
}

// An empty variable counts as no choice, and so does a trailing "-platform": with argc 2 the loop
// never runs.
bool DisplayStart::userChosePlatform(const QByteArray& environmentPlatform, int argc, const char* const* argv)
{
    if (!environmentPlatform.isEmpty())
        return true;
    // The toolkit takes "-platform name" and "--platform name"; a name must follow.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return false;
}

DisplayStart::Outcome DisplayStart::outcome(QStringView platformName, const QString& roleText)
{
    if (!showsNothing(platformName))
        return Outcome::windowed;
    // The role matters only here: on a platform such as xcb even a child is windowed.
    return monitorAppRoleDeciding(roleText) == MonitorAppRole::child ? Outcome::childRefused
                                                                     : Outcome::headlessParent;
}

QString DisplayStart::headlessReason(bool userChosePlatform, const DisplayServers& servers, QStringView platformName)
{
    if (userChosePlatform)
        return QStringLiteral("the platform chosen for it is \"%1\"").arg(platformName);
    if (!servers.anyNamed())
        return QStringLiteral("no display is named (DISPLAY and WAYLAND_DISPLAY are unset)");
    QStringList named;
    for (const QByteArray& name : {servers.x11, servers.wayland})
        if (!name.isEmpty())
            named << u'"' + QString::fromLocal8Bit(name) + u'"';
    // With ":0" alone this reads: the display ":0"; with "wayland-0" as well: the displays ":0"
    // and "wayland-0".
    const QString displays = (named.size() == 1 ? QStringLiteral("the display ") : QStringLiteral("the displays "))
        + named.join(QStringLiteral(" and "));
    if (!servers.x11Reachable && !servers.waylandReachable)
        return displays + QStringLiteral(" cannot be reached");
    // A display did answer the probe, yet the running platform shows nothing, as when Qt fell back
    // from xcb to offscreen.
    return displays + QStringLiteral(" could not be used");
}

DisplayStart DisplayStart::prepare(int argc, const char* const* argv)
{
    DisplayStart start;
    start.m_userChose = userChosePlatform(qgetenv("QT_QPA_PLATFORM"), argc, argv);
    // A choice of the user's is kept whatever the displays are, so they are not even asked.
    if (!start.m_userChose)
        start.m_servers = DisplayServers::probe(QProcessEnvironment::systemEnvironment());
    start.m_request = platformRequest(start.m_userChose, start.m_servers);
    if (!start.m_request.isEmpty())
        qputenv("QT_QPA_PLATFORM", start.m_request);
    return start;
}

void DisplayStart::applicationBuilt()
{
    // A non-empty request means the variable was unset or empty before prepare(), so removing it
    // loses no choice of the user's.
    if (!m_request.isEmpty())
        qunsetenv("QT_QPA_PLATFORM");
    m_servers.x11Connection.reset();
}

}  // namespace tarvel
