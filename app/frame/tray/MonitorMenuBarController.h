#pragma once

#include "app/frame/tray/MonitorMenuBarStatus.h"
#include "app/frame/tray/MonitorMenuBarView.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class QMenu;
class QTimer;
class QSystemTrayIcon;

namespace tarvel {

class ChildMonitorRuntime;
class MonitorRuntime;
class TrayPresence;
class TarvelLanguageStore;
class UserDefaults;

// The tray item of both roles: a symbol with a dot in the colour of the watched machine's
// health, and a popup summary that a left click opens and closes. The item follows the
// desktop's tray: it appears when a panel with a tray starts after the program, and while
// no tray exists everything else runs on without it.
class MonitorMenuBarController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* symbolName = "desktopcomputer";

    // trayPresence: what tells when a tray comes and goes. None: the platform is asked every
    // trayCheckInterval instead.
    MonitorMenuBarController(MonitorRuntime& runtime, ChildMonitorRuntime* childRuntime,
                             TarvelLanguageStore& languageStore, UserDefaults& defaults,
                             std::unique_ptr<TrayPresence> trayPresence = nullptr, QObject* parent = nullptr);
    ~MonitorMenuBarController() override;

    // The child runtime once the program has one; the item follows it from then on.
    void setChildRuntime(ChildMonitorRuntime* childRuntime);
    // What opens the main window when no window is open to bring forward.
    void setOpenWindowAction(std::function<void()> action) { m_openWindowAction = std::move(action); }
    // Where the controller learns whether the desktop has a tray now (the tray presence, or
    // the platform's answer, unless replaced); asked again when the presence changes, or
    // every trayCheckInterval without one.
    void setTrayAvailability(std::function<bool()> available);
    bool isTrayAvailable() const { return m_trayAvailable; }
    // Where the tray says its icon is (the platform's answer unless replaced).
    void setIconGeometry(std::function<QRect()> geometry) { m_iconGeometry = std::move(geometry); }
    // Asks the desktop again and shows or hides the item by its answer.
    void checkTray();
    bool isItemShown() const;
    QMenu& menu() { return *m_menu; }

    void updateStatusItem();
    void updatePopoverContent();
    void togglePopover();
    MonitorMenuBarStatus currentStatus() const;
    void openMainWindow();
    bool isChildRole() const;

    // What the item shows now, and its label for assistive technology.
    QIcon statusIcon() const { return m_icon; }
    MonitorMenuBarStatus shownStatus() const { return m_shownStatus; }
    QString accessibleLabel() const { return m_accessibleLabel; }
    QWidget& popover() { return *m_popover; }
    // The content of the open popover; none while it is closed.
    MonitorMenuBarView* popoverView() const { return m_view; }

    // The tray symbol in its panel colour with the status dot composed at its lower right.
    static QImage statusIconImage(MonitorMenuBarStatus status, int size);
    // Where the popover of a size goes: below (or above) the tray icon's rectangle, inside the
    // screen; at the top right corner of the screen when the tray gives no rectangle.
    static QPoint popoverPosition(const QRect& iconGeometry, const QSize& popoverSize, const QRect& screen);

    static constexpr int trayCheckIntervalMilliseconds = 3000;

signals:
    // The user chose to quit from the tray menu or the popover.
    void quitRequested();

private:
    void showPopover();
    void placePopover();
    void rebuildView();

    MonitorRuntime& m_runtime;
    QPointer<ChildMonitorRuntime> m_childRuntime;
    TarvelLanguageStore& m_languageStore;
    UserDefaults& m_defaults;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QWidget> m_popover;
    QPointer<MonitorMenuBarView> m_view;
    std::function<void()> m_openWindowAction;
    QIcon m_icon;
    MonitorMenuBarStatus m_shownStatus = MonitorMenuBarStatus::disconnected;
    QString m_accessibleLabel;
    QElapsedTimer m_sinceClosed;
    std::unique_ptr<TrayPresence> m_trayPresence;
    std::function<bool()> m_trayAvailability;
    std::function<QRect()> m_iconGeometry;
    bool m_trayAvailable = false;
    QTimer* m_trayCheck = nullptr;
};

}  // namespace tarvel
