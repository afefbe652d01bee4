/*
 * Lays out the dashboard in one of three arrangements chosen by width and fills its header,
 * sidebar and picker from the monitor, the API server and the settings. The content widgets are
 * created once, in the constructor; arrange() moves those same widgets into a fresh container tree
 * when the width class changes and then deletes the old tree. Signals from the data sources share
 * one handler, which refreshes the view's own widgets before it emits contentChanged(). Without a
 * monitor the placeholder snapshot and normal health are used.
 */
#include "app/dashboards/ContentView.h"

#include "app/core/AdditionalAIApplicationMonitor.h"
#include "app/core/LocalMonitor.h"
#include "app/dashboards/ContentViewSections.h"
#include "app/dashboards/DashboardPages.h"
#include "app/dashboards/DashboardHeader.h"
#include "app/dashboards/EmbossedSurfaceWidget.h"
#include "app/dashboards/InitialWindowFrameConfigurator.h"
#include "app/dashboards/MachinePicker.h"
#include "app/dashboards/MachineSidebar.h"
#include "app/dashboards/MonitorPalette.h"
#include "app/link/MonitorAPIServer.h"
#include "platform/UserDefaults.h"

#include <QBoxLayout>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScrollArea>

namespace tarvel {
namespace {

// Undoes setFixedWidth(), which sets both the minimum and the maximum. Without this the widths of
// the wide arrangement would stay on the widgets when they are stacked in a column.
void unfixWidth(QWidget* widget)
{
    widget->setMinimumWidth(0);
    widget->setMaximumWidth(QWIDGETSIZE_MAX);
}

}  // namespace

ContentView::ContentView(ContentViewSources sources, QWidget* parent)
    : QWidget(parent), m_sources(sources), m_monitor(sources.monitor)
{
    // The defaults are the one required source, dereferenced without a check below. The monitor,
    // API server and additional applications may be null and are then not connected.
    Q_ASSERT(m_sources.defaults);
    setPalette(MonitorPalette::widgetPalette());
    // Qt does not clear the area before a paint event with this attribute, so paintEvent() has to
    // cover everything exposed.
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_header = new DashboardHeader(localization(), this);
    m_sidebar = new MachineSidebar(localization(), this);
    m_picker = new MachinePicker(localization(), this);
    // The builders receive a view that is still being constructed: the sources, header, sidebar
    // and picker are set by now, but no arrangement exists yet.
    m_systemOverviewCard = ContentViewSections::makeSystemOverviewCard(*this);
    m_metricsGrid = ContentViewSections::makeMetricsGrid(*this);
    m_aiApplicationSection = ContentViewSections::makeAIApplicationSection(*this);
    m_eventsPanel = ContentViewSections::makeEventsPanel(*this);
    m_footer = ContentViewSections::makeFooter(*this);
    m_configurator = new InitialWindowFrameConfigurator(QSize(preferredWidth, preferredHeight), this);

    const auto changed = [this] {
        refreshOwnViews();
        emit contentChanged();
    };
    if (LocalMonitor* monitor = m_sources.monitor) {
        connect(monitor, &LocalMonitor::snapshotChanged, this, changed);
        connect(monitor, &LocalMonitor::runningModelsChanged, this, changed);
        connect(monitor, &LocalMonitor::eventsChanged, this, changed);
        connect(monitor, &LocalMonitor::periodHealthChanged, this, changed);
    }
    if (m_sources.apiServer)
        connect(m_sources.apiServer, &MonitorAPIServer::activeSessionCountChanged, this, changed);
    if (m_sources.additionalAIApplications)
        connect(m_sources.additionalAIApplications, &AdditionalAIApplicationMonitor::applicationsChanged, this,
                changed);
    // The display language and the session limit are settings; any change may touch a text.
    connect(m_sources.defaults, &UserDefaults::changed, this, changed);

    connect(m_header, &DashboardHeader::refreshRequested, this, &ContentView::refreshMeasurements);
    connect(m_header, &DashboardHeader::settingsRequested, this, &ContentView::settingsRequested);
    connect(m_sidebar, &MachineSidebar::machineSelected, this, &ContentView::setSelectedMachineID);
    connect(m_picker, &MachinePicker::machineSelected, this, &ContentView::setSelectedMachineID);

    refreshOwnViews();
    arrange(arrangementFor(width()));
}

ContentView::~ContentView() = default;

// Both limits are inclusive and tested from the widest down, so a width of exactly
// wideMinimumWidth is wide and one just below it is medium.
ContentView::Arrangement ContentView::arrangementFor(double width)
{
    if (width >= wideMinimumWidth)
        return Arrangement::wide;
    if (width >= mediumMinimumWidth)
        return Arrangement::medium;
    return Arrangement::compact;
}

TarvelLocalization ContentView::localization() const { return TarvelLocalization(*m_sources.defaults); }

const LocalMonitorSnapshot& ContentView::snapshot() const
{
    return m_monitor ? m_monitor->snapshot() : LocalMonitorSnapshot::placeholder();
}

// The name follows the snapshot, so the placeholder's host name appears when there is no monitor;
// the state is online in either case.
Machine ContentView::localMachine() const
{
    return Machine{localMachineID, snapshot().hostName, localization().localized(QStringLiteral("このMac（ローカル）")),
                   QStringLiteral("desktopcomputer"), MachineState::online};
}

std::vector<Metric> ContentView::metrics() const { return metrics(snapshot(), localization()); }

// Depends only on its two arguments, not on a view. Availability reaches the percentage and
// bit-rate formatters; the core count and the used / total texts are written from the snapshot's
// numbers as they are.
std::vector<Metric> ContentView::metrics(const LocalMonitorSnapshot& s, const TarvelLocalization& text)
{
    const bool available = s.isAvailable;
    const auto usage = [](quint64 used, quint64 total, QString (*format)(quint64)) {
        return format(used) + QStringLiteral(" / ") + format(total);
    };
    return {
        {text.localized(QStringLiteral("CPU")), formatPercent(s.cpuUsage, available),
         text.localizedFormat(QStringLiteral("コア数: %@"), {QString::number(s.cpuCount)}), QStringLiteral("cpu"),
         MonitorPalette::rgb(0.25, 0.72, 0.95), s.cpuHistory},
        {text.localized(QStringLiteral("メモリ")), formatPercent(s.memoryFraction(), available),
         usage(s.memoryUsedBytes, s.memoryTotalBytes, &formatBinaryBytes), QStringLiteral("memorychip"),
         MonitorPalette::rgb(0.25, 0.72, 0.95), s.memoryHistory},
        {text.localized(QStringLiteral("ストレージ")), formatPercent(s.storageFraction(), available),
         usage(s.storageUsedBytes, s.storageTotalBytes, &formatDecimalBytes), QStringLiteral("internaldrive"),
         MonitorPalette::rgb(0.40, 0.80, 0.65), s.storageHistory},
        {text.localized(QStringLiteral("通信")),
         QStringLiteral("↑ ") + formatBitRate(s.uploadBytesPerSecond, available),
         QStringLiteral("↓ ") + formatBitRate(s.downloadBytesPerSecond, available), QStringLiteral("network"),
         MonitorPalette::rgb(0.40, 0.80, 0.95), s.networkHistory},
    };
}

int ContentView::sessionLimit() const
{
    // Read again at each call, so the refresh that follows a settings change shows the new limit;
    // the default applies when no integer is stored.
    return int(m_sources.defaults->integer(sessionLimitKey).value_or(defaultSessionLimit));
}

void ContentView::setSelectedMachineID(const QString& id)
{
    if (id == m_selectedMachineID)
        return;
    // Assigned before the refresh, so if the sidebar or picker reports the same id back while
    // being filled, the check above ends that call instead of looping.
    m_selectedMachineID = id;
    refreshOwnViews();
    emit selectedMachineIDChanged(id);
}

// Only stored here; the sidebar receives it with the next refreshOwnViews().
void ContentView::setReduceMotion(bool reduce) { m_reduceMotion = reduce; }

void ContentView::refreshMeasurements()
{
    // Weakly held: a monitor that has gone is simply not asked.
    if (QPointer<LocalMonitor> monitor = m_monitor)
        monitor->requestRefresh();
}

// Fills both the sidebar and the picker, whichever is on screen, so the hidden one is already
// current when a resize brings it in. Cards, events panel and footer are not touched here.
void ContentView::refreshOwnViews()
{
    const LocalMonitorSnapshot& s = snapshot();
    m_header->setValues(s.hostName, m_sources.apiServer ? m_sources.apiServer->activeSessionCount() : 0,
                        sessionLimit());
    const LocalMonitorHealth health = m_monitor ? m_monitor->periodHealth() : LocalMonitorHealth::normal;
    m_sidebar->setValues(machines(), m_selectedMachineID, s, health, m_reduceMotion);
    m_picker->setValues(machines(), m_selectedMachineID);
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const Arrangement wanted = arrangementFor(width());
    // The tree is rebuilt only when the width class changes; m_arranged forces the first build
    // even if the initial m_arrangement happens to equal the wanted one.
    if (wanted != m_arrangement || !m_arranged)
        arrange(wanted);
    // The root sits in no layout of this view, so its size has to be set by hand at each resize.
    if (m_arrangementRoot)
        m_arrangementRoot->setGeometry(rect());
    m_background.invalidate();
}

// Builds the container tree for one arrangement and moves the shared widgets into it. The old root
// must stay alive until the end: deleting a widget deletes its children, and the shared widgets
// are its children until they have been moved.
void ContentView::arrange(Arrangement arrangement)
{
    QWidget* previous = m_arrangementRoot;
    // Widgets the new arrangement does not place wait, hidden, on the view itself.
    for (QWidget* widget : {static_cast<QWidget*>(m_sidebar), static_cast<QWidget*>(m_picker)}) {
        widget->hide();
        // Without this, the one of the two that is not placed would still belong to the previous
        // tree and be deleted with it.
        widget->setParent(this);
    }
    unfixWidth(m_sidebar);
    unfixWidth(m_eventsPanel);
    m_eventsPanel->setMinimumHeight(0);

    QWidget* root = nullptr;
    std::vector<QWidget*> placed;
    switch (arrangement) {
    case Arrangement::wide: {
        root = new QWidget(this);
        QVBoxLayout* column = stackLayout(root, 18, 16);
        column->addWidget(m_header);
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        // The row joins the root's layout before it gets widgets, so each one added below is
        // reparented to the root at once. Stretch 1 gives the row the height that the header and
        // footer leave.
        column->addLayout(row, 1);
        m_sidebar->setFixedWidth(300);
        row->addWidget(m_sidebar, 0, Qt::AlignTop);
        auto* centre = new EmbossedSurfaceWidget(22, MonitorPalette::columnBackground());
        centre->setObjectName(QStringLiteral("centreColumn"));
        auto* page = new QWidget;
        QVBoxLayout* overview = stackLayout(page, 16, 16);
        overview->addWidget(m_systemOverviewCard);
        overview->addWidget(m_metricsGrid);
        overview->addWidget(m_aiApplicationSection);
        overview->addStretch();
        stackLayout(centre, 0, 0)->addWidget(transparentScrollArea(page, true));
        // The centre takes what the fixed columns and the two gaps leave: in a row 1200 wide that
        // is 1200 - 300 - 320 - 2 * 16 = 548.
        row->addWidget(centre, 1);
        m_eventsPanel->setFixedWidth(320);
        row->addWidget(m_eventsPanel, 0, Qt::AlignTop);
        column->addWidget(m_footer);
        placed = {m_header, m_sidebar, m_systemOverviewCard, m_metricsGrid, m_aiApplicationSection, m_eventsPanel,
                  m_footer};
        break;
    }
    case Arrangement::medium: {
        auto* page = new QWidget;
        QVBoxLayout* column = stackLayout(page, 16, 16);
        column->addWidget(m_header);
        column->addWidget(m_sidebar);
        auto* overview = new QVBoxLayout;
        overview->setSpacing(16);
        column->addLayout(overview);
        overview->addWidget(m_systemOverviewCard);
        overview->addWidget(m_metricsGrid);
        overview->addWidget(m_aiApplicationSection);
        // Keeps the stacked column from squeezing the events panel below this height; the reset at
        // the top of arrange() removes the floor again for the wide arrangement.
        m_eventsPanel->setMinimumHeight(420);
        column->addWidget(m_eventsPanel);
        column->addWidget(m_footer);
        column->addStretch();
        root = transparentScrollArea(page, false);
        // Makes this view the owner of the scroll area. Changing a widget's parent also hides it,
        // hence the show() after the switch.
        root->setParent(this);
        placed = {m_header, m_sidebar, m_systemOverviewCard, m_metricsGrid, m_aiApplicationSection, m_eventsPanel,
                  m_footer};
        break;
    }
    case Arrangement::compact: {
        auto* page = new QWidget;
        QVBoxLayout* column = stackLayout(page, 14, 14);
        column->addWidget(m_header);
        // The picker stands where the medium arrangement has the sidebar; the sidebar stays hidden
        // on the view.
        column->addWidget(m_picker);
        column->addWidget(m_systemOverviewCard);
        column->addWidget(m_metricsGrid);
        column->addWidget(m_aiApplicationSection);
        m_eventsPanel->setMinimumHeight(420);
        column->addWidget(m_eventsPanel);
        column->addWidget(m_footer);
        column->addStretch();
        root = transparentScrollArea(page, false);
        root->setParent(this);
        placed = {m_header, m_picker, m_systemOverviewCard, m_metricsGrid, m_aiApplicationSection, m_eventsPanel,
                  m_footer};
        break;
    }
    }
    root->setObjectName(QStringLiteral("arrangement"));
    // The sidebar and picker were hidden explicitly above, and such a widget stays hidden when its
    // parent is shown, so the placed ones need their own show().
    for (QWidget* widget : placed)
        widget->show();
    root->setGeometry(rect());
    root->show();
    m_arrangementRoot = root;
    m_arrangement = arrangement;
    m_arranged = true;
    // Every placed widget has moved into the new tree, so the old one goes alone.
    delete previous;
    // The new root was parented last and so lies above its siblings; this puts the configurator
    // back on top.
    m_configurator->raise();
}

void ContentView::paintEvent(QPaintEvent* event) { m_background.paint(*this, *event); }

}  // namespace tarvel
