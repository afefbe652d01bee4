#include "app/frame/TarvelMonitorApp.h"

#include "app/core/TarvelLocalization.h"
#include "app/dashboards/parent/ContentView.h"
#include "app/dashboards/child/ChildMonitorView.h"
#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/frame/LinuxEnvironment.h"
#include "platform/Log.h"

#include <QApplication>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QSystemTrayIcon>

namespace tarvel {

TarvelMonitorApp::TarvelMonitorApp(TarvelMonitorAppEnvironment environment, QObject* parent)
    : QObject(parent),
      m_defaults(environment.defaults),
      m_clock(environment.clock),
      m_host(environment.host),
      m_languageStore(std::make_unique<TarvelLanguageStore>(*m_defaults)),
      m_motionPreference(std::move(environment.motionPreference))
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

    m_window = std::make_unique<QMainWindow>();
    m_window->setObjectName(QStringLiteral("main"));
    m_window->setWindowTitle(QStringLiteral("Tarvel Monitor"));
    m_window->resize(defaultWidth, defaultHeight);
    m_shownRole = roleRawValue();
    showRoleContent();

    connect(m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key != QLatin1String(roleKey))
            return;
        const QString role = roleRawValue();
        if (role == m_shownRole)
            return;
        m_shownRole = role;
        showRoleContent();
        applyRole(role);
    });

    if (roleRawValue() != u"child")
        m_runtime->start();
    m_menuBar = std::make_unique<MonitorMenuBarController>(*m_runtime, m_childRuntime.get(), *m_languageStore, *m_defaults);
    m_menuBar->setOpenWindowAction([window = m_window.get()] {
        window->show();
        window->raise();
        window->activateWindow();
    });
    if (environment.showWindow)
        m_window->show();
}

TarvelMonitorApp::~TarvelMonitorApp() = default;

QString TarvelMonitorApp::roleRawValue() const
{
    return m_defaults->string(QString::fromLatin1(roleKey)).value_or(QStringLiteral("parent"));
}

void TarvelMonitorApp::applyRole(const QString& role)
{
    if (role == u"parent")
        m_runtime->start();
    else
        m_runtime->stop();
}

MonitorSettingsView* TarvelMonitorApp::showSettings()
{
    if (m_settings) {
        m_settings->raise();
        m_settings->activateWindow();
        return m_settings;
    }
    m_settings = new MonitorSettingsView(*m_defaults, *m_languageStore, m_runtime->sleepPrevention(), m_window.get());
    m_settings->setAttribute(Qt::WA_DeleteOnClose);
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
    if (m_shownRole == u"child") {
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
    // The previous dashboard goes with the central widget it was; the runtimes stay.
    m_window->setCentralWidget(content);
}

int TarvelMonitorApp::run(QApplication& application)
{
    application.setApplicationName(QStringLiteral("Tarvel Monitor"));
    application.setOrganizationDomain(QStringLiteral("vesk.com"));
    DashboardAccessibility::install();

    TarvelMonitorAppEnvironment environment = linuxEnvironment();
    // With no display there is nobody to show a window to: run as a headless parent.
    environment.showWindow = QGuiApplication::platformName() != u"offscreen";
    // With a tray the program lives on in its tray item after the window closes.
    application.setQuitOnLastWindowClosed(!QSystemTrayIcon::isSystemTrayAvailable());
    TarvelMonitorApp app(std::move(environment));
    qCInfo(lcApp) << "Tarvel Monitor started as" << app.roleRawValue();
    return application.exec();
}

}  // namespace tarvel
