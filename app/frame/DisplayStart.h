#pragma once

#include "platform/linux/DisplayServers.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace tarvel {

// How the program meets the screen it was started on. The toolkit ends the process when no
// display it tries can be reached, and a parent machine is often started with none (a
// systemd unit, an ssh shell): so the displays are probed and the platform asked for before
// the toolkit is built, and the outcome decided once it runs.
class DisplayStart {
public:
    enum class Outcome {
        windowed,        // a window and a tray item
        headlessParent,  // samples, keeps its history and serves its API; no window or tray
        childRefused,    // the child role only shows a parent: with no screen it cannot run
    };

    // The platform to ask the toolkit for; empty: the user's choice (QT_QPA_PLATFORM,
    // -platform) stands, or the toolkit's own between two reachable displays. One reachable
    // display is asked for with the offscreen platform behind it, so a display the toolkit
    // still cannot use (its plugin missing) gives a headless parent rather than an abort.
    static QByteArray platformRequest(bool userChosePlatform, const DisplayServers& servers);

    // A platform named for this process: QT_QPA_PLATFORM, or the -platform argument.
    static bool userChosePlatform(const QByteArray& environmentPlatform, int argc, const char* const* argv);

    // Once the toolkit runs on `platformName`, with the role text stored.
    static Outcome outcome(QStringView platformName, const QString& roleText);

    // Why there is no window on `platformName`, for the log.
    static QString headlessReason(bool userChosePlatform, const DisplayServers& servers, QStringView platformName);

    // Probes this process's displays and asks for the platform through the environment,
    // which the toolkit reads as it is built.
    static DisplayStart prepare(int argc, const char* const* argv);
    // Once the toolkit is built: takes the request out of the environment again, so that
    // nothing the program starts inherits it, and lets the probe's X connection go.
    void applicationBuilt();
    QString headlessReason(QStringView platformName) const
    {
        return headlessReason(m_userChose, m_servers, platformName);
    }

private:
    DisplayServers m_servers;
    QByteArray m_request;
    bool m_userChose = false;
};

}  // namespace tarvel
