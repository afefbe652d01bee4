#include "app/frame/TarvelMonitorApp.h"

#include "app/core/MonitorAppRole.h"
#include "app/core/MonitorSettings.h"
#include "app/core/texts/TarvelLocalization.h"
#include "app/dashboards/parent/ContentView.h"
#include "app/dashboards/child/ChildMonitorView.h"
#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/FocusRing.h"
#include "app/dashboards/kit/InitialWindowFrameConfigurator.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/frame/InterfaceFonts.h"
#include "app/frame/LinuxEnvironment.h"
#include "platform/Log.h"
#include "platform/linux/SessionSingleInstance.h"
#include "platform/linux/TerminationSignals.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QNetworkAccessManager>

namespace tarvel {

TarvelMonitorApp::TarvelMonitorApp(TarvelMonitorAppEnvironment environment, QObject* parent)
    : QObject(parent),
      m_defaults(environment.defaults),
      m_clock(environment.clock),
      m_host(environment.host),
      m_ownedHost(std::move(environment.ownedHost)),
      m_languageStore(std::make_unique<TarvelLanguageStore>(*m_defaults)),
      m_motionPreference(std::move(environment.motionPreference)),
      m_endServices(std::move(environment.endServices))
{
    environment.monitor.clock = environment.server.clock = m_clock;
    environment.monitor.defaults = environment.server.defaults = m_defaults;
    environment.monitor.host = m_host;
    auto applications = std::make_unique<AdditionalAIApplicationMonitor>(
        std::move(environment.additionalAIApplications), environment.monitor.runningApplications, *m_defaults);
    m_runtime = std::make_unique<MonitorRuntime>(
        std::make_unique<LocalMonitor>(std::move(environment.monitor)), std::move(applications),
        std::move(environment.server),
        std::make_unique<MonitorSleepPrevention>(std::move(environment.sleepInhibitor), *m_defaults));

    // Menus, scroll bars and tool tips are windows or parts of their own; they take the
    // dashboards' dark palette from the application, as the focus ring its accent.
    QApplication::setPalette(MonitorPalette::widgetPalette());
    FocusRing::install();

    m_shownRole = roleRawValue();
    // The child's runtime serves the tray as well as the dashboard, window or not.
    if (m_shownRole == u"child")
        makeChildRuntime();

    connect(m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key != MonitorSettings::appRoleKey)
            return;
        const QString role = roleRawValue();
        if (role == m_shownRole)
            return;
        m_shownRole = role;
        if (role == u"child")
            makeChildRuntime();
        if (m_window)
            showRoleContent();
        applyRole(role);
    });

    if (MonitorSettings::appRole(*m_defaults) == MonitorAppRole::parent)
        m_runtime->start();
    if (environment.trayItem) {
        m_menuBar =
            std::make_unique<MonitorMenuBarController>(*m_runtime, m_childRuntime.get(), *m_languageStore, *m_defaults,
                                                       environment.trayPresence ? environment.trayPresence() : nullptr);
        m_menuBar->setOpenWindowAction([this] { showMainWindow(); });
        connect(m_menuBar.get(), &MonitorMenuBarController::quitRequested, this, &TarvelMonitorApp::quit);
    }
    if (environment.showWindow)
        window().show();
}

TarvelMonitorApp::~TarvelMonitorApp()
{
    if (m_endServices)
        m_endServices();
}

QMainWindow& TarvelMonitorApp::window()
{
    if (!m_window) {
        m_window = std::make_unique<QMainWindow>();
        m_window->setObjectName(QStringLiteral("main"));
        m_window->setWindowTitle(QStringLiteral("Tarvel Monitor"));
        m_window->resize(defaultWidth, defaultHeight);
        // With a tray, closing the window only hides it; the quit action is the way out.
        m_quitAction = new QAction(m_window.get());
        m_quitAction->setObjectName(QStringLiteral("quit"));
        m_quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        m_quitAction->setShortcutContext(Qt::WindowShortcut);
        connect(m_quitAction, &QAction::triggered, this, &TarvelMonitorApp::quit);
        m_window->addAction(m_quitAction);
        const auto nameQuit = [this] {
            m_quitAction->setText(TarvelLocalization(*m_defaults).localized(QStringLiteral("Tarvel Monitorを終了")));
        };
        nameQuit();
        connect(m_languageStore.get(), &TarvelLanguageStore::languageChanged, m_quitAction, nameQuit);
        m_window->installEventFilter(this);
        showRoleContent();
    }
    return *m_window;
}

QString TarvelMonitorApp::roleRawValue() const
{
    return MonitorSettings::appRoleText(*m_defaults);
}

void TarvelMonitorApp::applyRole(const QString& role)
{
    // Only the text that is exactly the parent role starts; a text that is no role stops.
    if (monitorAppRoleFromRawValue(role) == MonitorAppRole::parent)
        m_runtime->start();
    else
        m_runtime->stop();
}

void TarvelMonitorApp::showMainWindow()
{
    QMainWindow& shown = window();
    if (shown.isMinimized())
        shown.showNormal();
    else
        shown.show();
    shown.raise();
    shown.activateWindow();
}

void TarvelMonitorApp::quit() { QCoreApplication::quit(); }

bool TarvelMonitorApp::eventFilter(QObject* watched, QEvent* event)
{
    // Decided as the window closes, not at launch: a panel that started after the program
    // (or went away) changes whether anything is left to bring the window back.
    if (watched == m_window.get() && event->type() == QEvent::Close)
        QGuiApplication::setQuitOnLastWindowClosed(!m_menuBar || !m_menuBar->isTrayAvailable());
    return QObject::eventFilter(watched, event);
}

MonitorSettingsView* TarvelMonitorApp::showSettings()
{
    if (m_settings) {
        m_settings->raise();
        m_settings->activateWindow();
        return m_settings;
    }
    m_settings = new MonitorSettingsView(*m_defaults, *m_languageStore, m_runtime->sleepPrevention(), &window());
    m_settings->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet is a window of its own and holds the main window's keys off while it is
    // open; the way out is the same there.
    m_settings->addAction(m_quitAction);
    m_settings->open();
    return m_settings;
}

ChildMonitorRuntime& TarvelMonitorApp::makeChildRuntime()
{
    if (!m_childRuntime) {
        m_network = std::make_unique<QNetworkAccessManager>();
        m_childRuntime = std::make_unique<ChildMonitorRuntime>(
            ChildMonitorRuntimeEnvironment{m_defaults, MonitorAPIClient::networkLoader(*m_network)});
        if (m_menuBar)
            m_menuBar->setChildRuntime(m_childRuntime.get());
    }
    return *m_childRuntime;
}

template <typename Dashboard>
void TarvelMonitorApp::followMotionPreference(Dashboard* view)
{
    MotionPreference* motion = m_motionPreference.get();
    if (!motion)
        return;
    view->setReduceMotion(motion->reduceMotion());
    connect(motion, &MotionPreference::changed, view, [view, motion] { view->setReduceMotion(motion->reduceMotion()); });
}

void TarvelMonitorApp::showRoleContent()
{
    QWidget* content = nullptr;
    if (monitorAppRoleDeciding(m_shownRole) == MonitorAppRole::child) {
        auto* view = new ChildMonitorView(makeChildRuntime(), *m_defaults);
        connect(view, &ChildMonitorView::settingsRequested, this, &TarvelMonitorApp::showSettings);
        followMotionPreference(view);
        content = view;
    } else {
        auto* view = new ContentView({&m_runtime->monitor(), &m_runtime->apiServer(),
                                      &m_runtime->additionalAIApplications(), m_defaults});
        connect(view, &ContentView::settingsRequested, this, &TarvelMonitorApp::showSettings);
        followMotionPreference(view);
        content = view;
    }
    // A window that has been on screen (shown, or since closed to the tray) keeps its size and
    // place through a change of role.
    if (m_window->testAttribute(Qt::WA_WState_ExplicitShowHide))
        InitialWindowFrameConfigurator::keepFrame(*m_window);
    // The previous dashboard goes with the central widget it was; the runtimes stay.
    m_window->setCentralWidget(content);
}

int TarvelMonitorApp::run(QApplication& application, const DisplayStart& display)
{
    application.setApplicationName(QStringLiteral("Tarvel Monitor"));
    application.setOrganizationDomain(QStringLiteral("vesk.com"));
    const QString platform = QGuiApplication::platformName();
    const DisplayStart::Outcome outcome =
        DisplayStart::outcome(platform, MonitorSettings::appRoleText(UserDefaults::standard()));
    if (outcome == DisplayStart::Outcome::childRefused) {
        qCCritical(lcApp).noquote() << QStringLiteral(
            "Tarvel Monitor cannot run as a child here: %1, and a child only shows its parent in a window. "
            "Start it on a desktop, or set \"%2\" to \"parent\" in %3 to run it as a headless parent.")
            .arg(display.headlessReason(platform), MonitorSettings::appRoleKey, UserDefaults::standard().filePath());
        return childWithoutDisplayExitCode;
    }
    DashboardAccessibility::install();
    // A logout, systemd or kill ends the program as its quit action does, so what was stored
    // in the last second and the private bus's folder are not lost or left behind.
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &application, [](int signalNumber) {
        qCInfo(lcApp) << "Tarvel Monitor ends on signal" << signalNumber;
        TarvelMonitorApp::quit();
    });

    // A second launch hands over to the first and ends before it builds anything.
    SessionSingleInstance instance(QDBusConnection::sessionBus());
    switch (instance.claim()) {
    case SessionSingleInstance::Claim::first:
        break;
    case SessionSingleInstance::Claim::handedOver:
        qCInfo(lcApp) << "Tarvel Monitor already runs in this session: its window was asked to come forward";
        return 0;
    case SessionSingleInstance::Claim::alreadyRunning:
        qCInfo(lcApp) << "Tarvel Monitor already runs in this session";
        return 0;
    }

    TarvelMonitorAppEnvironment environment = linuxEnvironment();
    // With no display there is nobody to show a window or a tray item to.
    environment.showWindow = outcome == DisplayStart::Outcome::windowed;
    if (!environment.showWindow)
        qCInfo(lcApp).noquote() << QStringLiteral(
            "Tarvel Monitor runs headless, since %1: it samples, keeps its history and serves its API, "
            "with no window or tray item").arg(display.headlessReason(platform));
    // Before the first text is laid out; headless, the font database is never loaded at all.
    if (environment.showWindow)
        InterfaceFonts::install();
    environment.trayItem = environment.showWindow;
    int exitCode = 0;
    {
        TarvelMonitorApp app(std::move(environment));
        QObject::connect(&instance, &SessionSingleInstance::activationRequested, &app,
                         &TarvelMonitorApp::showMainWindow);
        qCInfo(lcApp) << "Tarvel Monitor started as" << app.roleRawValue();
        exitCode = application.exec();
    }
    finishEndedWaits();
    return exitCode;
}

void TarvelMonitorApp::finishEndedWaits()
{
    // The quit ended every request still waiting (the services were told to end, the network
    // and the server went with their owners); their callers resume from the event loop, find
    // what they ran for gone and return, so no coroutine is left suspended at exit. Bounded:
    // a caller that kept starting new waits must not hold the quit.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const QDeadlineTimer deadline(std::chrono::seconds(2));
    for (int idlePasses = 0; idlePasses < 3 && !deadline.hasExpired();) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        idlePasses = dispatcher->processEvents(QEventLoop::AllEvents) ? 0 : idlePasses + 1;
    }
}

}  // namespace tarvel
