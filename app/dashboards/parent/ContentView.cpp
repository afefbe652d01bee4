#include "app/dashboards/parent/ContentView.h"

#include "app/core/applications/AdditionalAIApplicationMonitor.h"
#include "app/core/LocalMonitor.h"
#include "app/core/MonitorSettings.h"
#include "app/dashboards/parent/ContentViewSections.h"
#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/DashboardPages.h"
#include "app/dashboards/kit/EmbossedSurfaceWidget.h"
#include "app/dashboards/kit/InitialWindowFrameConfigurator.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/parent/DashboardHeader.h"
#include "app/dashboards/parent/MachinePicker.h"
#include "app/dashboards/parent/MachineSidebar.h"
#include "app/link/MonitorAPIServer.h"
#include "platform/UserDefaults.h"

#include <QBoxLayout>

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
    if (m_sources.apiServer) {
        connect(m_sources.apiServer, &MonitorAPIServer::activeSessionCountChanged, this, changed);
        connect(m_sources.apiServer, &MonitorAPIServer::listenerFailureChanged, this, changed);
    }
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
    std::vector<Metric> metrics{
        {text.localized(QStringLiteral("CPU")), formatPercent(s.cpuUsage, available),
         text.localizedFormat(QStringLiteral("コア数: %@"), {QString::number(s.cpuCount)}), QStringLiteral("cpu"),
         MonitorPalette::metricBlue(), s.cpuHistory, trendText(s.cpuHistory, fraction, text)},
        {text.localized(QStringLiteral("メモリ")), formatPercent(s.memoryFraction(), available),
         usage(s.memoryUsedBytes, s.memoryTotalBytes, &formatBinaryBytes), QStringLiteral("memorychip"),
         MonitorPalette::metricBlue(), s.memoryHistory, trendText(s.memoryHistory, fraction, text)},
        {text.localized(QStringLiteral("ストレージ")), formatPercent(s.storageFraction(), available),
         usage(s.storageUsedBytes, s.storageTotalBytes, &formatDecimalBytes), QStringLiteral("internaldrive"),
         MonitorPalette::metricGreen(), s.storageHistory, trendText(s.storageHistory, fraction, text)},
    };
    for (Metric& m : metrics)
        m.spoken = DashboardAccessibility::figure(m.label, m.value, m.detail, text);
    // The arrows say which way only to the eye.
    const QString sent = formatBitRate(s.uploadBytesPerSecond, available);
    const QString received = formatBitRate(s.downloadBytesPerSecond, available);
    const QString network = text.localized(QStringLiteral("通信"));
    metrics.push_back({network, QStringLiteral("↑ ") + sent, QStringLiteral("↓ ") + received, QStringLiteral("network"),
                       MonitorPalette::metricCyan(), s.networkHistory, trendText(s.networkHistory, megabits, text),
                       DashboardAccessibility::rates(network, sent, received, text)});
    return metrics;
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
    const MonitorAPIServer* server = m_sources.apiServer;
    m_header->setValues(s.hostName, server ? server->activeSessionCount() : 0, sessionLimit(),
                        server ? server->shownListenerFailure(localization()) : QString());
    const LocalMonitorHealth health = m_monitor ? m_monitor->periodHealth() : LocalMonitorHealth::normal;
    m_sidebar->setValues(machines(), m_selectedMachineID, s, health, m_reduceMotion);
    m_picker->setValues(machines(), m_selectedMachineID);
}

// The centre column: a raised surface in the wide arrangement; elsewhere it shows nothing of
// its own and the overview views stand straight on the page.
class CentreColumn : public EmbossedSurfaceWidget {
public:
    CentreColumn()
        : EmbossedSurfaceWidget(ArrangedDashboard::wideCentreCornerRadius, MonitorPalette::columnBackground())
    {
        setObjectName(QStringLiteral("centreColumn"));
    }

    bool isRaised() const { return castsShadow(); }
    // The holder paints the shadow; the caller has it adopt the new one.
    void setRaised(bool raised)
    {
        if (raised == isRaised())
            return;
        setCastsShadow(raised);
        update();
    }

protected:
    bool showsSurface() const override { return isRaised(); }
};

void ContentView::buildPage()
{
    // Placed in the order of the keyboard path, which follows the order widgets were placed.
    auto* page = new QWidget;
    m_pageColumn = new QVBoxLayout(page);
    m_row = new QHBoxLayout;
    m_row->setSpacing(wideSpacing);
    for (QWidget* widget : {static_cast<QWidget*>(m_header), static_cast<QWidget*>(m_sidebar),
                            static_cast<QWidget*>(m_picker)})
        widget->setParent(page);

    m_centre = new CentreColumn;
    m_centre->setParent(page);
    auto* centrePage = new QWidget;
    m_centreColumn = new QVBoxLayout(centrePage);
    for (QWidget* view : {m_systemOverviewCard, m_metricsGrid, m_aiApplicationSection})
        m_centreColumn->addWidget(view);
    m_centreColumn->addStretch();
    m_centreScroll = transparentScrollArea(centrePage, true);
    stackLayout(m_centre, 0, 0)->addWidget(m_centreScroll);
    castShadowsBeneath(m_centre);

    for (QWidget* widget : {m_eventsPanel, m_footer})
        widget->setParent(page);
    m_root = transparentScrollArea(page, false);
    m_root->setParent(this);
}

QWidget* ContentView::buildArrangement(std::size_t index)
{
    if (!m_root)
        buildPage();
    const auto arrangement = Arrangement(index);
    const bool wide = arrangement == Arrangement::wide;
    const bool compact = arrangement == Arrangement::compact;

    // Every item comes out of the two layouts and goes back in this arrangement's order; the
    // widgets stay on the page throughout.
    while (QLayoutItem* item = m_row->takeAt(0))
        delete item;
    while (QLayoutItem* item = m_pageColumn->takeAt(0)) {
        if (item != m_row)
            delete item;
    }

    const int margin = wide ? wideMargin : compact ? 14 : 16;
    m_pageColumn->setContentsMargins(margin, margin, margin, margin);
    m_pageColumn->setSpacing(wide ? wideSpacing : compact ? 14 : 16);
    m_root->setFit(wide ? PageScrollArea::Fit::fillsViewport : PageScrollArea::Fit::scrolls);

    // Outside the wide arrangement the overview views stand on the page as if the column were
    // not there: it reaches out to the page's edges, into the gap above and as far below as
    // their shadows fall, and takes that room back as its margins.
    const int gap = compact ? 14 : 16;
    const QMargins overhang = wide ? QMargins() : QMargins(margin, gap, margin, SurfaceShadow().reach().bottom());
    if (wide)
        m_centreColumn->setContentsMargins(wideCentreMargin, wideCentreMargin, wideCentreMargin, wideCentreMargin);
    else
        m_centreColumn->setContentsMargins(overhang);
    m_centreColumn->setSpacing(gap);
    m_centreScroll->setFit(wide ? PageScrollArea::Fit::scrolls : PageScrollArea::Fit::fitsPage, true);
    m_centre->setRaised(wide);

    m_sidebar->setVisible(!compact);
    m_picker->setVisible(compact);
    if (wide) {
        // The event list fills the column's height, as its scrolling timeline asks.
        m_sidebar->setFixedWidth(wideLeftWidth);
        m_eventsPanel->setFixedWidth(wideEventsWidth);
        m_eventsPanel->setMinimumHeight(0);
        m_row->addWidget(m_sidebar, 0, Qt::AlignTop);
        m_row->addWidget(m_centre, 1);
        m_row->addWidget(m_eventsPanel);
        m_pageColumn->addWidget(m_header);
        m_pageColumn->addLayout(m_row, 1);
        m_pageColumn->addWidget(m_footer);
    } else {
        // One scrolling page: the medium one keeps the sidebar, the compact one has the picker.
        unfixWidth(m_sidebar);
        unfixWidth(m_eventsPanel);
        m_eventsPanel->setMinimumHeight(420);
        m_pageColumn->addWidget(m_header);
        // The wide row stays in the column, empty, so that the layout keeps owning it.
        m_pageColumn->addLayout(m_row);
        m_pageColumn->addWidget(compact ? static_cast<QWidget*>(m_picker) : static_cast<QWidget*>(m_sidebar));
        m_pageColumn->addItem(new OverhangingWidgetItem(m_centre, overhang));
        m_pageColumn->addWidget(m_eventsPanel);
        m_pageColumn->addWidget(m_footer);
        m_pageColumn->addStretch();
    }
    // A raised centre casts a new shadow, which its holder takes over.
    adoptShadows();
    return m_root;
}

void ContentView::arrangementChanged(std::optional<std::size_t>)
{
    m_configurator->raise();
}

}  // namespace tarvel
