#pragma once

#include "app/core/LocalMonitor.h"
#include "app/core/texts/TarvelLanguageStore.h"
#include "app/link/ChildMonitorRuntime.h"
#include "app/link/MonitorAPIServer.h"
#include "app/frame/tray/MonitorMenuBarController.h"
#include "app/frame/DisplayStart.h"
#include "app/frame/MonitorRuntime.h"
#include "app/frame/settings/MonitorSettingsView.h"
#include "platform/IdleSleepInhibitor.h"
#include "platform/MotionPreference.h"
#include "platform/TrayPresence.h"
#include "platform/UserDefaults.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QApplication;
class QNetworkAccessManager;

namespace tarvel {

// The frame's hand-down: the clock, host and defaults given here are the ones the monitor,
// the server and the views use (whatever their own records hold); all three are required
// and must outlive the application.
struct TarvelMonitorAppEnvironment {
    UserDefaults* defaults = nullptr;
    const Clock* clock = nullptr;
    const HostInfo* host = nullptr;
    // Keeps the real host facts alive when the environment made them; tests lend their own.
    std::shared_ptr<const HostInfo> ownedHost;
    LocalMonitorEnvironment monitor;
    MonitorAPIServerEnvironment server;
    // Definitions of the watched applications; none: the bundled catalog.
    std::optional<std::vector<AdditionalAIApplicationDefinition>> additionalAIApplications;
    std::shared_ptr<IdleSleepInhibitor> sleepInhibitor;
    std::shared_ptr<MotionPreference> motionPreference;  // none: motion is never reduced
    // False where no window can be shown: the window and its dashboard are then made only
    // when first asked for.
    bool showWindow = true;
    // False where no desktop can show a tray item (no display): no tray item, popup or menu
    // is made, nor the fonts and images they would load.
    bool trayItem = true;
    // Makes what follows the desktop's tray, when a tray item is made. None: the tray is
    // asked about at intervals.
    std::function<std::unique_ptr<TrayPresence>()> trayPresence;
    // Asks the sampling services to end; called once as the application object ends. None:
    // nothing to ask.
    std::function<void()> endServices;
};

// The program: builds the long-lived objects once, starts the parent services by the
// stored role and follows later changes of the role.
class TarvelMonitorApp : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1600;
    static constexpr int defaultHeight = 1000;

    explicit TarvelMonitorApp(TarvelMonitorAppEnvironment environment, QObject* parent = nullptr);
    ~TarvelMonitorApp() override;

    // Builds the Linux environment, creates the application and runs the event loop; on a
    // platform that shows nothing, as a headless parent, or not at all in the child role.
    static int run(QApplication& application, const DisplayStart& display);
    // The exit code of a child started where it has nothing to show.
    static constexpr int childWithoutDisplayExitCode = 1;

    TarvelLanguageStore& languageStore() { return *m_languageStore; }
    MonitorRuntime& runtime() { return *m_runtime; }
    // The child's view of its parent: made when the child role is first shown, then kept
    // whatever the role becomes; none while the program has only been a parent.
    ChildMonitorRuntime* childRuntime() { return m_childRuntime.get(); }
    // The main window with the dashboard of the shown role, made the first time it is asked
    // for: a program nobody has looked at yet holds no widgets.
    QMainWindow& window();
    bool hasWindow() const { return m_window != nullptr; }
    QString roleRawValue() const;
    // Only with a tray item.
    MonitorMenuBarController& menuBar() { return *m_menuBar; }
    bool hasTrayItem() const { return m_menuBar != nullptr; }

    // A new role text: "parent" starts the parent services, any other text stops them.
    void applyRole(const QString& role);

    // Presents the settings sheet over the main window, or brings the open one forward.
    MonitorSettingsView* showSettings();

    // Shows the main window (made now if it never was, or again after it was closed) and
    // brings it forward.
    void showMainWindow();
    // Ends the program, the one way for the quit action, the tray and the termination
    // signals: the event loop returns and the settings are written; then this object asks the
    // sampling services to end, and its runtimes finish their history writes as they go.
    static void quit();
    // The window's quit action (Ctrl+Q).
    QAction& quitAction()
    {
        window();
        return *m_quitAction;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs the event loop after the quit until the waits the quit ended have resumed.
    static void finishEndedWaits();
    void showRoleContent();
    template <typename Dashboard>
    void followMotionPreference(Dashboard* view);
    ChildMonitorRuntime& makeChildRuntime();

    UserDefaults* m_defaults;
    const Clock* m_clock;
    const HostInfo* m_host;
    std::shared_ptr<const HostInfo> m_ownedHost;  // before the runtime, which reads it to its end
    std::unique_ptr<TarvelLanguageStore> m_languageStore;
    std::unique_ptr<MonitorRuntime> m_runtime;
    std::unique_ptr<QNetworkAccessManager> m_network;  // the program's one, for the child's requests
    std::unique_ptr<ChildMonitorRuntime> m_childRuntime;
    std::unique_ptr<QMainWindow> m_window;
    QAction* m_quitAction = nullptr;
    std::shared_ptr<MotionPreference> m_motionPreference;
    std::function<void()> m_endServices;
    QString m_shownRole;
    QPointer<MonitorSettingsView> m_settings;
    std::unique_ptr<MonitorMenuBarController> m_menuBar;  // after the window and runtimes, so it goes first
};

}  // namespace tarvel
