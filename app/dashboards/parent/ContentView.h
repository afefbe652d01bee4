#pragma once

#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/texts/TarvelLocalization.h"
#include "app/dashboards/kit/ArrangedDashboard.h"
#include "app/dashboards/parent/ContentViewFormatters.h"
#include "app/dashboards/parent/Machine.h"
#include "app/dashboards/parent/Metric.h"

#include <QPointer>

#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace tarvel {

class AdditionalAIApplicationMonitor;
class CentreColumn;
class DashboardHeader;
class InitialWindowFrameConfigurator;
class LocalMonitor;
class MachinePicker;
class MachineSidebar;
class MonitorAPIServer;
class PageScrollArea;
class UserDefaults;

// What the parent dashboard shows; the frame owns all of it and outlives the view.
struct ContentViewSources {
    LocalMonitor* monitor = nullptr;
    MonitorAPIServer* apiServer = nullptr;  // none: no sessions are counted
    AdditionalAIApplicationMonitor* additionalAIApplications = nullptr;  // none: no catalog cards
    const UserDefaults* defaults = nullptr;  // required: display language and session limit
};

// The parent dashboard: header, machine sidebar (or picker), system overview, metric cards,
// AI-application section, event list and footer, in one of three arrangements chosen by the
// view's width and changed as the window is resized. It sizes its window once when first
// shown, and redraws whenever the monitor, the API server, the application monitor or the
// settings change.
//
// Sections built in their own files plug in through ContentViewSections (see
// ContentViewSections.h): ContentView makes each of them once and keeps it for its lifetime
// where it first placed it; a change of arrangement lays the same tree out anew, so a section
// keeps its parent, its caches and the keyboard focus. A section keeps itself current by connecting to
// contentChanged() and reading the accessors below (snapshot(), metrics(), localMachine(),
// localization(), sources()).
class ContentView : public ArrangedDashboard, public ContentViewFormatters {
    Q_OBJECT
public:
    enum class Arrangement { wide, medium, compact };
    static constexpr double wideMinimumWidth = 1450;
    static constexpr double mediumMinimumWidth = 900;
    static constexpr int preferredWidth = 1600;
    static constexpr int preferredHeight = 1000;
    static inline const QString localMachineID = QStringLiteral("local-host");

    explicit ContentView(ContentViewSources sources, QWidget* parent = nullptr);
    ~ContentView() override;

    static Arrangement arrangementFor(double width);
    Arrangement arrangement() const { return Arrangement(arrangementIndex()); }

    const ContentViewSources& sources() const { return m_sources; }
    TarvelLocalization localization() const;
    const LocalMonitorSnapshot& snapshot() const;
    // The one machine of the list, built afresh from the current snapshot.
    Machine localMachine() const;
    std::vector<Machine> machines() const { return {localMachine()}; }
    // The four metric cards (CPU, memory, storage, network) of the current snapshot.
    std::vector<Metric> metrics() const;
    static std::vector<Metric> metrics(const LocalMonitorSnapshot& snapshot, const TarvelLocalization& text);
    int sessionLimit() const;

    const QString& selectedMachineID() const { return m_selectedMachineID; }
    void setSelectedMachineID(const QString& id);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);

    // Asks the monitor for a pass now and returns at once; nothing happens once it is gone.
    void refreshMeasurements();

    DashboardHeader& header() const { return *m_header; }
    MachineSidebar& machineSidebar() const { return *m_sidebar; }
    MachinePicker& machinePicker() const { return *m_picker; }
    InitialWindowFrameConfigurator& windowConfigurator() const { return *m_configurator; }

signals:
    // Something the dashboard shows changed: sections re-read what they show. Emitted once
    // for all the changes published before control returns to the event loop.
    void contentChanged();
    void selectedMachineIDChanged(const QString& id);
    // The settings sheet was asked for; the frame presents it.
    void settingsRequested();

protected:
    QWidget* buildArrangement(std::size_t index) override;
    void arrangementChanged(std::optional<std::size_t> previous) override;
    void refreshContent() override;

private:
    void refreshOwnViews();
    // Builds the one tree every arrangement shares; an arrangement only sets how it is laid out.
    void buildPage();

    // The page's parts: the outer page (scrolling in the narrower arrangements), the row of
    // the wide arrangement's three columns, and the centre column holding the overview views
    // (raised, with a scrolling page of its own, only in the wide arrangement).
    PageScrollArea* m_root = nullptr;
    QVBoxLayout* m_pageColumn = nullptr;
    QHBoxLayout* m_row = nullptr;
    CentreColumn* m_centre = nullptr;
    PageScrollArea* m_centreScroll = nullptr;
    QVBoxLayout* m_centreColumn = nullptr;

    ContentViewSources m_sources;
    QPointer<LocalMonitor> m_monitor;
    QString m_selectedMachineID = localMachineID;
    bool m_reduceMotion = false;

    DashboardHeader* m_header;
    MachineSidebar* m_sidebar;
    MachinePicker* m_picker;
    QWidget* m_systemOverviewCard;
    QWidget* m_metricsGrid;
    QWidget* m_aiApplicationSection;
    QWidget* m_eventsPanel;
    QWidget* m_footer;
    InitialWindowFrameConfigurator* m_configurator;
};

}  // namespace tarvel
