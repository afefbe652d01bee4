#pragma once

#include "app/core/texts/TarvelLocalization.h"
#include "app/dashboards/child/ChildMetricsGrid.h"
#include "app/dashboards/kit/ArrangedDashboard.h"
#include "app/dashboards/child/ChildMonitorViewFormatters.h"
#include "app/link/MonitorAPIRecords.h"

#include <QColor>
#include <QPointer>

#include <vector>

namespace tarvel {

class AdditionalAIApplicationCards;
class ChildConnectionPanel;
class ChildDashboardHeader;
class ChildEventsPanel;
class ChildFontWarming;
class ChildFooterGrid;
class ChildHostCard;
class ChildMachineListPanel;
class ChildModelsPanel;
class ChildMonitorRuntime;
class ChildPlaceholder;
class ChildShadowWarming;
class EmbossedPanel;
class MemoryPressurePanel;
class UserDefaults;

// The child dashboard: the address of one parent with connect, disconnect and refresh, and,
// read-only, what the child runtime last received from that parent (host, metrics, memory
// pressure, running models, running catalog applications, events). Wide from 1200 wide, with
// a connection column, a scrolling centre and an events column; compact below, one centred
// scrolling column at most 900 wide. It never talks to the network: every action goes to
// the runtime, and it redraws when the runtime or the settings change.
class ChildMonitorView : public ArrangedDashboard, public ChildMonitorViewFormatters {
    Q_OBJECT
public:
    enum class Arrangement { wide, compact };
    static constexpr double wideMinimumWidth = 1200;
    static constexpr int compactMaximumWidth = 900;

    // The runtime and the defaults belong to the frame and outlive the view.
    ChildMonitorView(ChildMonitorRuntime& runtime, UserDefaults& defaults, QWidget* parent = nullptr);
    ~ChildMonitorView() override;

    static Arrangement arrangementFor(double width);
    Arrangement arrangement() const { return Arrangement(arrangementIndex()); }

    // The stored parent address, as typed.
    QString parentBaseURL() const;
    TarvelLocalization localization() const;

    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }
    bool isEventsExpanded() const { return m_eventsExpanded; }
    // Opens or closes the events list, eased out over 0.15 s unless motion is reduced.
    void toggleEvents();

    // Re-reads everything the view shows from the runtime and the settings now.
    void refresh();

    // The colours of an event level ("INFO", "WARN", "CRITICAL" in any case; others read as info).
    static QColor levelColor(const QString& level);
    static QColor eventTitleColor(const QString& level);
    // The level as read aloud with its event ("WARN"), since its colour is not heard.
    static QString levelWord(const QString& level);
    // used / total in [0, 1]; 0 for a total of 0.
    static double share(quint64 used, quint64 total);
    // The four metric tiles: CPU, memory, storage, network.
    static std::vector<ChildMetric> metrics(const MonitorAPIMetrics& metrics, const TarvelLocalization& text);

    ChildDashboardHeader& header() const { return *m_header; }
    ChildConnectionPanel& connectionPanel() const { return *m_connection; }
    ChildMachineListPanel& machineListPanel() const { return *m_machineList; }
    ChildHostCard& hostCard() const { return *m_hostCard; }
    ChildMetricsGrid& metricsGrid() const { return *m_metricsGrid; }
    MemoryPressurePanel& memoryPressurePanel() const { return *m_memoryPressure; }
    ChildModelsPanel& modelsPanel() const { return *m_models; }
    AdditionalAIApplicationCards& applicationCards() const { return *m_applications; }
    ChildEventsPanel& eventsPanel() const { return *m_events; }
    ChildPlaceholder& placeholder() const { return *m_placeholder; }
    ChildFooterGrid& footerGrid() const { return *m_footer; }
    // The fonts of the view, laid out in the turns after it was built so that the first
    // answer finds each of them, and its fallbacks, ready.
    const ChildFontWarming& fontWarming() const { return *m_fontWarming; }
    // The shadows of the view's surfaces, blurred once the fonts are ready, for the same reason.
    const ChildShadowWarming& shadowWarming() const { return *m_shadowWarming; }
    // Whether the parent's cards (and not the placeholder) are part of the arrangement shown.
    bool showsSnapshotCards() const;
    bool showsPlaceholder() const;
    bool showsFooter() const;
    bool showsMachineList() const;

signals:
    // The settings sheet was asked for; the frame presents it.
    void settingsRequested();

protected:
    QWidget* buildArrangement(std::size_t index) override;
    void arrangementChanged(std::optional<std::size_t> previous) override;
    void refreshContent() override { refresh(); }

private:
    void connectToParent();
    // Shows the parent's cards, the placeholder or neither as the answer and the preparation stand.
    void showCards();
    void setEventsExpanded(bool expanded, bool animated);

    QPointer<ChildMonitorRuntime> m_runtime;
    UserDefaults* m_defaults;
    QString m_snapshotAddress;
    bool m_reduceMotion = false;
    bool m_eventsExpanded = false;

    ChildDashboardHeader* m_header;
    ChildConnectionPanel* m_connection;
    ChildMachineListPanel* m_machineList;
    ChildHostCard* m_hostCard;
    ChildMetricsGrid* m_metricsGrid;
    MemoryPressurePanel* m_memoryPressure;
    ChildModelsPanel* m_models;
    AdditionalAIApplicationCards* m_applications;
    ChildEventsPanel* m_events;
    ChildPlaceholder* m_placeholder;
    ChildFooterGrid* m_footer;

    EmbossedPanel* m_connectionPanel;
    EmbossedPanel* m_machineListPanel;
    QWidget* m_snapshotCards;
    EmbossedPanel* m_placeholderPanel;
    EmbossedPanel* m_eventsPanel;
    EmbossedPanel* m_footerPanel;
    ChildFontWarming* m_fontWarming;
    ChildShadowWarming* m_shadowWarming;
};

}  // namespace tarvel
