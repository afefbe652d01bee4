#include "app/frame/tray/MonitorMenuBarController.h"

#include "app/core/LocalMonitor.h"
#include "app/core/MonitorSettings.h"
#include "app/core/texts/TarvelLanguageStore.h"
#include "app/core/texts/TarvelLocalization.h"
#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/Symbols.h"
#include "app/frame/MonitorRuntime.h"
#include "app/link/ChildMonitorRuntime.h"
#include "platform/TrayPresence.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvel {

namespace {

// The click on the tray icon that closes the popup also reaches the icon; a click this soon
// after the popup closed is that same click and must not open it again.
constexpr qint64 reopenGuardMilliseconds = 300;

// The frameless popup that holds the summary; it closes on any click outside itself.
class MenuBarPopover : public QWidget {
public:
    std::function<void()> onHide;
    std::function<void()> onResize;

    MenuBarPopover() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("MonitorMenuBarPopover"));
        setAttribute(Qt::WA_TranslucentBackground, false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }

protected:
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        if (onHide)
            onHide();
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (onResize)
            onResize();
    }
};

}  // namespace

MonitorMenuBarController::MonitorMenuBarController(MonitorRuntime& runtime, ChildMonitorRuntime* childRuntime,
                                                   TarvelLanguageStore& languageStore, UserDefaults& defaults,
                                                   std::unique_ptr<TrayPresence> trayPresence, QObject* parent)
    : QObject(parent),
      m_runtime(runtime),
      m_languageStore(languageStore),
      m_defaults(defaults),
      m_trayPresence(std::move(trayPresence))
{
    auto popover = std::make_unique<MenuBarPopover>();
    // Closed, the popover keeps no content, so nothing redraws while nobody looks.
    popover->onHide = [this] {
        m_sinceClosed.start();
        if (m_view)
            m_view->deleteLater();
        m_view = nullptr;
    };
    // Its height is known only once its content is laid out, and changes with the content:
    // it is placed against the tray again whenever it takes a new size.
    popover->onResize = [this] {
        if (m_popover && m_popover->isVisible())
            placePopover();
    };
    m_popover = std::move(popover);

    m_statusItem = std::make_unique<QSystemTrayIcon>();
    m_iconGeometry = [this] { return m_statusItem->geometry(); };
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            togglePopover();
    });
    // Some trays only offer the item's menu; it carries the way to the main window.
    m_menu = std::make_unique<QMenu>();
    m_statusItem->setContextMenu(m_menu.get());

    connect(&m_runtime.monitor(), &LocalMonitor::snapshotChanged, this, &MonitorMenuBarController::updateStatusItem);
    const auto both = [this] {
        updateStatusItem();
        updatePopoverContent();
    };
    connect(&m_languageStore, &TarvelLanguageStore::languageChanged, this, both);
    // Of the settings, only the role and the display language change what the tray shows.
    connect(&m_defaults, &UserDefaults::changed, this, [both](const QString& key) {
        if (key == MonitorSettings::appRoleKey || key == MonitorSettings::displayLanguageKey)
            both();
    });
    setChildRuntime(childRuntime);

    updateStatusItem();
    updatePopoverContent();
    // A desktop's panel often starts after the programs of its session: the item appears (and
    // goes) with the tray, told by the tray presence, or else found by asking at intervals.
    if (m_trayPresence) {
        connect(m_trayPresence.get(), &TrayPresence::changed, this, &MonitorMenuBarController::checkTray);
        setTrayAvailability([presence = m_trayPresence.get()] { return presence->isAvailable(); });
        return;
    }
    m_trayCheck = new QTimer(this);
    m_trayCheck->setInterval(trayCheckIntervalMilliseconds);
    connect(m_trayCheck, &QTimer::timeout, this, &MonitorMenuBarController::checkTray);
    m_trayCheck->start();
    setTrayAvailability(&QSystemTrayIcon::isSystemTrayAvailable);
}

void MonitorMenuBarController::setTrayAvailability(std::function<bool()> available)
{
    m_trayAvailability = std::move(available);
    checkTray();
}

void MonitorMenuBarController::checkTray()
{
    const bool available = m_trayAvailability && m_trayAvailability();
    m_trayAvailable = available;
    if (available && !m_statusItem->isVisible()) {
        m_statusItem->show();
    } else if (!available && m_statusItem->isVisible()) {
        m_popover->close();
        m_statusItem->hide();
    }
}

bool MonitorMenuBarController::isItemShown() const { return m_statusItem->isVisible(); }

MonitorMenuBarController::~MonitorMenuBarController()
{
    m_statusItem->hide();
}

void MonitorMenuBarController::setChildRuntime(ChildMonitorRuntime* childRuntime)
{
    if (m_childRuntime == childRuntime)
        return;
    if (m_childRuntime)
        disconnect(m_childRuntime, nullptr, this, nullptr);
    m_childRuntime = childRuntime;
    if (childRuntime) {
        connect(childRuntime, &ChildMonitorRuntime::snapshotChanged, this, &MonitorMenuBarController::updateStatusItem);
        connect(childRuntime, &ChildMonitorRuntime::errorMessageChanged, this,
                &MonitorMenuBarController::updateStatusItem);
    }
    updateStatusItem();
    updatePopoverContent();
}

bool MonitorMenuBarController::isChildRole() const
{
    return MonitorSettings::appRole(m_defaults) == MonitorAppRole::child;
}

MonitorMenuBarStatus MonitorMenuBarController::currentStatus() const
{
    return currentMenuBarStatus(MonitorSettings::appRoleText(m_defaults), &m_runtime.monitor(), m_childRuntime.data());
}

QImage MonitorMenuBarController::statusIconImage(MonitorMenuBarStatus status, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tray does not say what its panel's colour is. A light symbol inside a dark outline
    // reads on both: the light body on a dark panel, the outline on a light one.
    const double symbolSize = size * 0.78;
    const QString name = QString::fromLatin1(symbolName);
    const double outline = std::max(1.0, size / 22.0);
    const QRectF symbolRect(outline, outline, symbolSize, symbolSize);
    for (const QPointF offset : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1), QPointF(-1, -1),
                                 QPointF(1, 1), QPointF(-1, 1), QPointF(1, -1)})
        Symbols::paint(painter, symbolRect.translated(offset * outline), name, symbolSize * 0.75, QFont::DemiBold,
                       MonitorPalette::trayDotRim());
    Symbols::paint(painter, symbolRect, name, symbolSize * 0.75, QFont::DemiBold, MonitorPalette::trayGlyph());
    const double dot = size * 0.44;
    const QRectF dotRect(size - dot, size - dot, dot, dot);
    painter.setPen(QPen(MonitorPalette::trayDotRim(), std::max(1.0, size / 16.0)));
    painter.setBrush(dotColor(status));
    painter.drawEllipse(dotRect.adjusted(0.5, 0.5, -0.5, -0.5));
    return image;
}

void MonitorMenuBarController::updateStatusItem()
{
    const MonitorMenuBarStatus status = currentStatus();
    const QString label = statusItemLabel(status, TarvelLocalization(m_defaults));
    if (!m_icon.isNull() && status == m_shownStatus && label == m_accessibleLabel)
        return;  // a tray redraw costs a round trip to the panel; skip it when nothing shows differently
    m_shownStatus = status;
    m_accessibleLabel = label;
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(statusIconImage(status, size)));
    m_icon = icon;
    m_statusItem->setIcon(m_icon);
    m_popover->setAccessibleName(label);
}

void MonitorMenuBarController::updatePopoverContent()
{
    const TarvelLocalization text(m_defaults);
    m_menu->clear();
    QAction* open = m_menu->addAction(text.localized(QStringLiteral("通常画面を開く")));
    connect(open, &QAction::triggered, this, &MonitorMenuBarController::openMainWindow);
    m_menu->addSeparator();
    QAction* quit = m_menu->addAction(text.localized(QStringLiteral("Tarvel Monitorを終了")));
    quit->setObjectName(QStringLiteral("quit"));
    connect(quit, &QAction::triggered, this, &MonitorMenuBarController::quitRequested);

    if (m_popover->isVisible())
        rebuildView();  // a closed popover is built afresh when it next opens
}

void MonitorMenuBarController::rebuildView()
{
    const MonitorAppRole role = MonitorSettings::appRole(m_defaults);
    auto* view = new MonitorMenuBarView({&m_runtime.monitor(), &m_runtime.apiServer(),
                                         &m_runtime.additionalAIApplications(), m_childRuntime.data(), &m_defaults},
                                        role, [self = QPointer(this)] {
                                            if (self)
                                                self->openMainWindow();
                                        });
    view->setQuitAction([self = QPointer(this)] {
        if (self)
            emit self->quitRequested();
    });
    if (m_view) {
        // The layout hands back the old widget's item, which is ours to delete.
        delete m_popover->layout()->replaceWidget(m_view, view);
        delete m_view.data();
    } else {
        m_popover->layout()->addWidget(view);
    }
    m_view = view;
}

void MonitorMenuBarController::togglePopover()
{
    if (m_popover->isVisible()) {
        m_popover->close();
        return;
    }
    if (m_sinceClosed.isValid() && m_sinceClosed.elapsed() < reopenGuardMilliseconds) {
        m_sinceClosed.invalidate();
        return;
    }
    showPopover();
}

void MonitorMenuBarController::showPopover()
{
    rebuildView();
    // Laid out before it is placed: the size it had before its content was laid out is not
    // the one it shows with.
    m_popover->ensurePolished();
    m_popover->layout()->activate();
    m_popover->adjustSize();
    placePopover();
    m_popover->show();
    // Whoever opened it from the keyboard goes on in it: its first control takes the focus.
    const QList<QWidget*> path = DashboardAccessibility::keyboardPath(*m_popover);
    if (!path.isEmpty())
        path.first()->setFocus(Qt::PopupFocusReason);
}

void MonitorMenuBarController::placePopover()
{
    const QRect iconGeometry = m_iconGeometry ? m_iconGeometry() : QRect();
    QScreen* screen = iconGeometry.isValid() ? QGuiApplication::screenAt(iconGeometry.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QPoint position = popoverPosition(iconGeometry, m_popover->size(), available);
    if (m_popover->pos() != position)
        m_popover->move(position);
}

QPoint MonitorMenuBarController::popoverPosition(const QRect& iconGeometry, const QSize& popoverSize,
                                                 const QRect& screen)
{
    constexpr int gap = 6;
    const auto clampX = [&](int x) {
        return std::clamp(x, screen.left() + gap, std::max(screen.left() + gap, screen.right() + 1 - popoverSize.width() - gap));
    };
    if (!iconGeometry.isValid())
        return {clampX(screen.right() + 1 - popoverSize.width() - gap), screen.top() + gap};
    const int x = clampX(iconGeometry.center().x() - popoverSize.width() / 2);
    // A tray in the lower half of the screen sits in a bottom panel: open upwards.
    const bool below = iconGeometry.center().y() < screen.center().y();
    int y = below ? iconGeometry.bottom() + 1 + gap : iconGeometry.top() - gap - popoverSize.height();
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - popoverSize.height()));
    return {x, y};
}

void MonitorMenuBarController::openMainWindow()
{
    m_popover->close();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<QMainWindow*>(widget);
        if (window && window->isVisible()) {
            if (window->isMinimized())
                window->showNormal();
            window->raise();
            window->activateWindow();
            return;
        }
    }
    if (m_openWindowAction)
        m_openWindowAction();
}

}  // namespace tarvel
