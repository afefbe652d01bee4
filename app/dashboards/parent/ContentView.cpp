#include "app/dashboards/parent/ContentView.h"

#include "app/core/applications/AdditionalAIApplicationMonitor.h"
#include "app/core/LocalMonitor.h"
#include "app/core/MonitorSettings.h"
#include "app/dashboards/parent/ContentViewSections.h"
#include "app/dashboards/kit/DashboardPages.h"
#include "app/dashboards/kit/InitialWindowFrameConfigurator.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/parent/ContentViewSections.h"
#include "app/dashboards/parent/DashboardHeader.h"
#include "app/dashboards/parent/MachinePicker.h"
#include "app/dashboards/parent/MachineSidebar.h"
#include "app/link/MonitorAPIServer.h"
#include "platform/UserDefaults.h"

#include <QBoxLayout>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace tarvel {
namespace {

void unfixWidth(QWidget* widget)
{
    widget->setMinimumWidth(0);
    widget->setMaximumWidth(QWIDGETSIZE_MAX);
}

}  // namespace

ContentView::ContentView(ContentViewSources sources, QWidget* parent)
    : ArrangedDashboard({wideMinimumWidth, mediumMinimumWidth}, parent), m_sources(sources), m_monitor(sources.monitor)
{
    Q_ASSERT(m_sources.defaults);

    m_header = new DashboardHeader(localization(), this);
    m_sidebar = new MachineSidebar(localization(), this);
    m_picker = new MachinePicker(localization(), this);
    m_systemOverviewCard = ContentViewSections::makeSystemOverviewCard(*this);
    m_metricsGrid = ContentViewSections::makeMetricsGrid(*this);
    m_aiApplicationSection = ContentViewSections::makeAIApplicationSection(*this);
    m_eventsPanel = ContentViewSections::makeEventsPanel(*this);
    m_footer = ContentViewSections::makeFooter(*this);
    m_configurator = new InitialWindowFrameConfigurator(QSize(preferredWidth, preferredHeight), this);

    // Several sources publish in one pass of the monitor; they are answered together, once.
    const auto changed = [this] { scheduleRefresh(); };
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
    // The display language and the session limit are the settings it shows.
    connect(m_sources.defaults, &UserDefaults::changed, this, [changed](const QString& key) {
        if (key == MonitorSettings::displayLanguageKey || key == MonitorSettings::sessionLimitKey)
            changed();
    });

    connect(m_header, &DashboardHeader::refreshRequested, this, &ContentView::refreshMeasurements);
    connect(m_header, &DashboardHeader::settingsRequested, this, &ContentView::settingsRequested);
    connect(m_sidebar, &MachineSidebar::machineSelected, this, &ContentView::setSelectedMachineID);
    connect(m_picker, &MachinePicker::machineSelected, this, &ContentView::setSelectedMachineID);

    // The machine list stands on its own in every arrangement; the holders of the other
    // sections cast their shadows themselves, and the header's pills cast their own.
    castShadowsBeneath(m_sidebar);
    castShadowsBeneath(m_picker);

    refreshOwnViews();
    arrangeForWidth();
}

ContentView::~ContentView() = default;

ContentView::Arrangement ContentView::arrangementFor(double width)
{
    return Arrangement(arrangementIndexFor(width, {wideMinimumWidth, mediumMinimumWidth}));
}

TarvelLocalization ContentView::localization() const { return TarvelLocalization(*m_sources.defaults); }

const LocalMonitorSnapshot& ContentView::snapshot() const
{
    // Without a monitor nothing has been measured: an empty, unavailable snapshot.
    static const LocalMonitorSnapshot nothingMeasured;
    return m_monitor ? m_monitor->snapshot() : nothingMeasured;
}

Machine ContentView::localMachine() const
{
    return Machine{localMachineID, snapshot().hostName, localization().localized(QStringLiteral("このMac（ローカル）")),
                   QStringLiteral("desktopcomputer"), MachineState::online};
}

std::vector<Metric> ContentView::metrics() const { return metrics(snapshot(), localization()); }

namespace {

// "Last 60 seconds: 12% to 31%": the lowest and the highest value of the chart.
QString trendText(const std::vector<double>& values, QString (*format)(double), const TarvelLocalization& text)
{
    std::vector<double> finite;
    for (const double value : values)
        if (std::isfinite(value))
            finite.push_back(value);
    if (finite.empty())
        return text.localized(QStringLiteral("過去60秒: 記録なし"));
    const auto [lowest, highest] = std::minmax_element(finite.begin(), finite.end());
    return text.localizedFormat(QStringLiteral("過去60秒: %@ から %@"), {format(*lowest), format(*highest)});
}

}  // namespace

std::vector<Metric> ContentView::metrics(const LocalMonitorSnapshot& s, const TarvelLocalization& text)
{
    const bool available = s.isAvailable;
    const auto usage = [](quint64 used, quint64 total, QString (*format)(quint64)) {
        return format(used) + QStringLiteral(" / ") + format(total);
    };
    const auto fraction = +[](double value) { return formatPercent(value, true); };
    // The history holds megabits per second.
    const auto megabits = +[](double value) { return formatBitRate(value * 1'000'000 / 8, true); };
    return {
        {text.localized(QStringLiteral("CPU")), formatPercent(s.cpuUsage, available),
         text.localizedFormat(QStringLiteral("コア数: %@"), {QString::number(s.cpuCount)}), QStringLiteral("cpu"),
         MonitorPalette::metricBlue(), s.cpuHistory, trendText(s.cpuHistory, fraction, text)},
        {text.localized(QStringLiteral("メモリ")), formatPercent(s.memoryFraction(), available),
         usage(s.memoryUsedBytes, s.memoryTotalBytes, &formatBinaryBytes), QStringLiteral("memorychip"),
         MonitorPalette::metricBlue(), s.memoryHistory, trendText(s.memoryHistory, fraction, text)},
        {text.localized(QStringLiteral("ストレージ")), formatPercent(s.storageFraction(), available),
         usage(s.storageUsedBytes, s.storageTotalBytes, &formatDecimalBytes), QStringLiteral("internaldrive"),
         MonitorPalette::metricGreen(), s.storageHistory, trendText(s.storageHistory, fraction, text)},
        {text.localized(QStringLiteral("通信")),
         QStringLiteral("↑ ") + formatBitRate(s.uploadBytesPerSecond, available),
         QStringLiteral("↓ ") + formatBitRate(s.downloadBytesPerSecond, available), QStringLiteral("network"),
         MonitorPalette::metricCyan(), s.networkHistory, trendText(s.networkHistory, megabits, text)},
    };
}

int ContentView::sessionLimit() const
{
    return MonitorSettings::sessionLimit(*m_sources.defaults);
}

void ContentView::setSelectedMachineID(const QString& id)
{
    if (id == m_selectedMachineID)
        return;
    m_selectedMachineID = id;
    refreshOwnViews();
    emit selectedMachineIDChanged(id);
}

void ContentView::setReduceMotion(bool reduce) { m_reduceMotion = reduce; }

void ContentView::refreshMeasurements()
{
    // Weakly held: a monitor that has gone is simply not asked.
    if (QPointer<LocalMonitor> monitor = m_monitor)
        monitor->requestRefresh();
}

void ContentView::refreshContent()
{
    refreshOwnViews();
    emit contentChanged();
}

void ContentView::refreshOwnViews()
{
    const LocalMonitorSnapshot& s = snapshot();
    m_header->setValues(s.hostName, m_sources.apiServer ? m_sources.apiServer->activeSessionCount() : 0,
                        sessionLimit());
    const LocalMonitorHealth health = m_monitor ? m_monitor->periodHealth() : LocalMonitorHealth::normal;
    m_sidebar->setValues(machines(), m_selectedMachineID, s, health, m_reduceMotion);
    m_picker->setValues(machines(), m_selectedMachineID);
}

QWidget* ContentView::buildArrangement(std::size_t index)
{
    const auto arrangement = Arrangement(index);
    // Widgets the new arrangement does not place wait, hidden, on the view itself.
    for (QWidget* widget : {static_cast<QWidget*>(m_sidebar), static_cast<QWidget*>(m_picker)}) {
        widget->hide();
        widget->setParent(this);
    }
    unfixWidth(m_sidebar);
    unfixWidth(m_eventsPanel);
    m_eventsPanel->setMinimumHeight(0);

    QWidget* root = nullptr;
    std::vector<QWidget*> placed;
    switch (arrangement) {
    case Arrangement::wide: {
        // The event list fills the column's height, as its scrolling timeline asks.
        root = buildWideColumns({.header = m_header,
                                 .left = m_sidebar,
                                 .leftAlignment = Qt::AlignTop,
                                 .centre = {m_systemOverviewCard, m_metricsGrid, m_aiApplicationSection},
                                 .centreShowsScrollIndicators = true,
                                 .events = m_eventsPanel,
                                 .footer = m_footer});
        placed = {m_header, m_sidebar, m_systemOverviewCard, m_metricsGrid, m_aiApplicationSection, m_eventsPanel,
                  m_footer};
        break;
    }
    case Arrangement::medium:
    case Arrangement::compact: {
        // One scrolling page: the medium one keeps the sidebar and stacks the overview,
        // the compact one has the picker and the overview's views straight in the page.
        const bool medium = arrangement == Arrangement::medium;
        const int gap = medium ? 16 : 14;
        QWidget* machines = medium ? static_cast<QWidget*>(m_sidebar) : static_cast<QWidget*>(m_picker);
        auto* page = new QWidget;
        QVBoxLayout* column = stackLayout(page, gap, gap);
        column->addWidget(m_header);
        column->addWidget(machines);
        QVBoxLayout* overview = column;
        if (medium) {
            overview = new QVBoxLayout;
            overview->setSpacing(16);
            column->addLayout(overview);
        }
        overview->addWidget(m_systemOverviewCard);
        overview->addWidget(m_metricsGrid);
        overview->addWidget(m_aiApplicationSection);
        m_eventsPanel->setMinimumHeight(420);
        column->addWidget(m_eventsPanel);
        column->addWidget(m_footer);
        column->addStretch();
        root = transparentScrollArea(page, false);
        root->setParent(this);
        placed = {m_header, machines, m_systemOverviewCard, m_metricsGrid, m_aiApplicationSection, m_eventsPanel,
                  m_footer};
        break;
    }
    }
    for (QWidget* widget : placed)
        widget->show();
    return root;
}

void ContentView::arrangementChanged(std::optional<std::size_t>)
{
    m_configurator->raise();
}

}  // namespace tarvel
