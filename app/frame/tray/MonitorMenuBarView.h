#pragma once

#include "app/core/LocalMonitorSnapshot.h"
#include "app/frame/tray/MonitorMenuBarViewFormatters.h"
#include "app/core/MonitorAppRole.h"
#include "app/frame/tray/MenuAIItem.h"
#include "app/frame/tray/MonitorMenuBarStatus.h"

#include "app/dashboards/kit/RefreshOnce.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace tarvel {

class AdditionalAIApplicationMonitor;
class ChildMonitorRuntime;
class DashboardLabel;
class LocalMonitor;
class MenuAIRow;
class MenuButton;
class MenuFigureTile;
class MonitorAPIServer;
class SymbolView;
class TarvelLocalization;
class UserDefaults;

// Everything the popover shows of one machine, built afresh from the observed objects.
struct MenuBarSnapshot {
    QString hostName;
    MonitorMenuBarStatus status = MonitorMenuBarStatus::disconnected;
    double cpuUsage = 0;
    qint64 cpuCount = 0;
    quint64 memoryUsedBytes = 0;
    quint64 memoryTotalBytes = 0;
    quint64 storageUsedBytes = 0;
    quint64 storageTotalBytes = 0;
    double downloadBytesPerSecond = 0;
    double uploadBytesPerSecond = 0;
    quint64 swapUsedBytes = 0;
    MemoryPressureState memoryPressure = MemoryPressureState::normal;
    QDateTime refreshedAt;
    std::vector<MenuAIItem> aiItems;

    // The storage in use as a fraction 0–1; 0 when the total is 0.
    double storageFraction() const;
};

// The objects the popover reads; the child runtime may be missing while the program has
// never been a child.
struct MonitorMenuBarViewSources {
    LocalMonitor* monitor = nullptr;
    MonitorAPIServer* apiServer = nullptr;
    AdditionalAIApplicationMonitor* additionalAIApplications = nullptr;
    ChildMonitorRuntime* childRuntime = nullptr;
    const UserDefaults* defaults = nullptr;
};

// The tray popover's content: a compact read-only summary of the machine the role watches,
// redrawn in place whenever an observed object publishes.
class MonitorMenuBarView : public QWidget, public MonitorMenuBarViewFormatters {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 360;

    MonitorMenuBarView(MonitorMenuBarViewSources sources, MonitorAppRole role, std::function<void()> openMainWindow,
                       QWidget* parent = nullptr);

    MonitorAppRole role() const { return m_role; }
    std::optional<MenuBarSnapshot> snapshot() const;
    MonitorMenuBarStatus status() const;
    std::vector<MenuAIItem> localAIItems() const;
    std::vector<MenuAIItem> remoteAIItems(const MonitorAPISnapshotResponse& response) const;
    void refresh();

    // The AI items of this machine: model items first, then the running catalog applications.
    static std::vector<MenuAIItem> aiItems(const std::vector<RunningAIModel>& models,
                                           const std::vector<AdditionalAIApplicationStatus>& applications,
                                           const TarvelLocalization& text);
    // Redraws from the observed objects now.
    void updateContent();

    // What the footer's quit entry does; the entry shows only once it is given.
    void setQuitAction(std::function<void()> quit);

private:
    void build();

    MonitorMenuBarViewSources m_sources;
    MonitorAppRole m_role;
    std::function<void()> m_openMainWindow;
    std::function<void()> m_quit;
    RefreshOnce m_update;

    DashboardLabel* m_hostLine = nullptr;
    MenuButton* m_quitButton = nullptr;
    SymbolView* m_statusSymbol = nullptr;
    QLabel* m_statusText = nullptr;
    QWidget* m_details = nullptr;
    QWidget* m_placeholder = nullptr;
    std::array<MenuFigureTile*, 3> m_tiles{};
    QLabel* m_memoryFigures = nullptr;
    QLabel* m_aiCount = nullptr;
    std::array<MenuAIRow*, 3> m_aiRows{};
    std::array<QWidget*, 2> m_aiDividers{};
    QLabel* m_aiEmpty = nullptr;
    QLabel* m_networkRates = nullptr;
    QLabel* m_timeText = nullptr;
};

}  // namespace tarvel
