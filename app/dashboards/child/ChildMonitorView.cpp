#include "app/dashboards/child/ChildMonitorView.h"

#include "app/core/events/MonitorEvent.h"
#include "app/core/MonitorSettings.h"
#include "app/core/texts/ValueFormatters.h"
#include "app/dashboards/child/ChildConnectionPanel.h"
#include "app/dashboards/child/ChildDashboardHeader.h"
#include "app/dashboards/child/ChildEventsPanel.h"
#include "app/dashboards/child/ChildFontWarming.h"
#include "app/dashboards/child/ChildFooterGrid.h"
#include "app/dashboards/child/ChildHostCard.h"
#include "app/dashboards/child/ChildMachineListPanel.h"
#include "app/dashboards/child/ChildModelsPanel.h"
#include "app/dashboards/child/ChildPlaceholder.h"
#include "app/dashboards/child/ChildShadowWarming.h"
#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/DashboardPages.h"
#include "app/dashboards/kit/EmbossedPanel.h"
#include "app/dashboards/kit/EmbossedSurface.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/SectionShadows.h"
#include "app/dashboards/parent/AdditionalAIApplicationCards.h"
#include "app/dashboards/parent/EventRow.h"
#include "app/dashboards/parent/MemoryPressurePanel.h"
#include "app/link/ChildMonitorRuntime.h"
#include "platform/UserDefaults.h"

#include <QBoxLayout>
#include <QLayout>
#include <QScrollArea>

#include <algorithm>

namespace tarvel {
namespace {

// A panel that fills the height it is given lets its content fill it too, instead of
// keeping the content at its own height at the top.
void setFills(EmbossedPanel& panel, bool fills)
{
    panel.setExpandsVertically(fills);
    if (fills)
        panel.layout()->setAlignment(panel.content(), Qt::Alignment());
}

MemoryPressurePanel::Values memoryValues(const MonitorAPIMetrics& metrics)
{
    return {metrics.memoryPressure, metrics.memoryUsedBytes, metrics.memoryTotalBytes, metrics.swapUsedBytes,
            metrics.available};
}

}  // namespace

ChildMonitorView::ChildMonitorView(ChildMonitorRuntime& runtime, UserDefaults& defaults, QWidget* parent)
    : ArrangedDashboard({wideMinimumWidth}, parent), m_runtime(&runtime), m_defaults(&defaults)
{
    const TarvelLocalization text = localization();

    m_header = new ChildDashboardHeader(text, this);
    m_connection = new ChildConnectionPanel(text);
    m_connectionPanel = new EmbossedPanel(16, 18, m_connection, this);
    m_machineList = new ChildMachineListPanel(text);
    m_machineListPanel = new EmbossedPanel(16, 18, m_machineList, this);
    setFills(*m_machineListPanel, true);

    m_snapshotCards = new QWidget(this);
    QVBoxLayout* cards = stackLayout(m_snapshotCards, 0, 16);
    m_hostCard = new ChildHostCard(text);
    cards->addWidget(new EmbossedPanel(20, 20, m_hostCard));
    m_metricsGrid = new ChildMetricsGrid;
    cards->addWidget(m_metricsGrid);
    m_memoryPressure = new MemoryPressurePanel(MemoryPressurePanel::Values{}, false, text);
    cards->addWidget(m_memoryPressure);
    m_models = new ChildModelsPanel(text);
    cards->addWidget(new EmbossedPanel(16, 18, m_models));
    m_applications = new AdditionalAIApplicationCards({}, text);
    cards->addWidget(m_applications);
    // Not capped at the size hint: the metric grid and the capsules wrap onto more rows in a
    // narrow column and the cards grow with them (both columns end in a stretch that takes
    // any spare height).
    m_snapshotCards->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    m_placeholder = new ChildPlaceholder(text);
    m_placeholderPanel = new EmbossedPanel(24, 20, m_placeholder, this);
    m_events = new ChildEventsPanel(text);
    m_eventsPanel = new EmbossedPanel(14, 18, m_events, this);
    m_footer = new ChildFooterGrid(text);
    m_footerPanel = new EmbossedPanel(11, 15, m_footer, this);

    for (QWidget* section : std::initializer_list<QWidget*>{m_header, m_connectionPanel, m_machineListPanel,
                                                            m_snapshotCards, m_placeholderPanel, m_eventsPanel,
                                                            m_footerPanel})
        castShadowsBeneath(section);

    connect(m_header, &ChildDashboardHeader::refreshRequested, this, &ChildMonitorView::connectToParent);
    connect(m_header, &ChildDashboardHeader::settingsRequested, this, &ChildMonitorView::settingsRequested);
    connect(m_connection, &ChildConnectionPanel::connectRequested, this, &ChildMonitorView::connectToParent);
    connect(m_connection, &ChildConnectionPanel::disconnectRequested, this, [this] {
        if (m_runtime)
            m_runtime->disconnectFrom(parentBaseURL());
    });
    connect(m_connection, &ChildConnectionPanel::addressEdited, this,
            [this](const QString& address) { MonitorSettings::setParentBaseURL(*m_defaults, address); });
    connect(m_events, &ChildEventsPanel::toggleRequested, this, &ChildMonitorView::toggleEvents);

    // The address a snapshot came from is the one being polled when it arrives; it names
    // the data until other data arrives, whatever address is typed or tried meanwhile.
    if (runtime.snapshot())
        m_snapshotAddress = runtime.activeBaseURL();
    connect(&runtime, &ChildMonitorRuntime::snapshotChanged, this, [this] {
        if (m_runtime)
            m_snapshotAddress = m_runtime->snapshot() ? m_runtime->activeBaseURL() : QString();
    });
    connect(&runtime, &ChildMonitorRuntime::snapshotChanged, this, &ChildMonitorView::scheduleRefresh);
    connect(&runtime, &ChildMonitorRuntime::eventsChanged, this, &ChildMonitorView::scheduleRefresh);
    connect(&runtime, &ChildMonitorRuntime::additionalApplicationsChanged, this, &ChildMonitorView::scheduleRefresh);
    connect(&runtime, &ChildMonitorRuntime::isLoadingChanged, this, &ChildMonitorView::scheduleRefresh);
    connect(&runtime, &ChildMonitorRuntime::errorMessageChanged, this, &ChildMonitorView::scheduleRefresh);
    connect(&runtime, &ChildMonitorRuntime::lastUpdatedChanged, this, &ChildMonitorView::scheduleRefresh);
    // The display language and the stored address are the settings it shows.
    connect(m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == MonitorSettings::displayLanguageKey || key == MonitorSettings::parentBaseURLKey)
            scheduleRefresh();
    });

    // Before the first refresh, which asks it whether the cards may be shown; it starts later.
    m_shadowWarming = new ChildShadowWarming(*this, this);
    refresh();
    arrangeForWidth();
    // Every card is built by now, hidden until the parent's data comes: their fonts are the
    // ones that data is drawn in.
    m_fontWarming = new ChildFontWarming(*this, this);
    connect(m_fontWarming, &ChildFontWarming::finished, m_shadowWarming, &ChildShadowWarming::start);
    connect(m_shadowWarming, &ChildShadowWarming::finished, this, &ChildMonitorView::showCards);
}

ChildMonitorView::~ChildMonitorView() = default;

ChildMonitorView::Arrangement ChildMonitorView::arrangementFor(double width)
{
    return Arrangement(arrangementIndexFor(width, {wideMinimumWidth}));
}

QString ChildMonitorView::parentBaseURL() const { return MonitorSettings::parentBaseURL(*m_defaults); }

TarvelLocalization ChildMonitorView::localization() const { return TarvelLocalization(*m_defaults); }

namespace {

// "WARN" and "WARNING" are warnings, "CRITICAL" critical, anything else info.
EventLevel levelOf(const QString& level)
{
    const QString upper = level.toUpper();
    if (upper == u"WARN" || upper == u"WARNING")
        return EventLevel::warning;
    if (upper == u"CRITICAL")
        return EventLevel::critical;
    return EventLevel::info;
}

}  // namespace

QColor ChildMonitorView::levelColor(const QString& level)
{
    return MonitorPalette::forEventLevel(levelOf(level));
}

QColor ChildMonitorView::eventTitleColor(const QString& level)
{
    const EventLevel kind = levelOf(level);
    return kind == EventLevel::info ? MonitorPalette::primaryText() : levelColor(level);
}

QString ChildMonitorView::levelWord(const QString& level) { return EventRow::presentation(levelOf(level)).word; }

double ChildMonitorView::share(quint64 used, quint64 total)
{
    if (total == 0)
        return 0;
    return std::clamp(double(used) / double(total), 0.0, 1.0);
}

std::vector<ChildMetric> ChildMonitorView::metrics(const MonitorAPIMetrics& m, const TarvelLocalization& text)
{
    const auto usage = [](quint64 used, quint64 total, QString (*format)(quint64)) {
        return format(used) + QStringLiteral(" / ") + format(total);
    };
    std::vector<ChildMetric> tiles{
        {QStringLiteral("cpu"), text.localized(QStringLiteral("CPU")), formatPercent(m.cpuUsage),
         MonitorPalette::brightAccent(),
         text.localizedFormat(QStringLiteral("コア数 %@"), {QString::number(m.cpuCount)})},
        {QStringLiteral("memorychip"), text.localized(QStringLiteral("メモリ")),
         formatPercent(share(m.memoryUsedBytes, m.memoryTotalBytes)), MonitorPalette::brightAccent(),
         usage(m.memoryUsedBytes, m.memoryTotalBytes, &formatBinaryBytes)},
        {QStringLiteral("internaldrive"), text.localized(QStringLiteral("ストレージ")),
         formatPercent(share(m.storageUsedBytes, m.storageTotalBytes)), MonitorPalette::normal(),
         usage(m.storageUsedBytes, m.storageTotalBytes, &formatDecimalBytes)},
    };
    for (ChildMetric& tile : tiles)
        tile.spoken = DashboardAccessibility::figure(tile.title, tile.value, tile.detail, text);
    // The arrows say which way only to the eye.
    const QString sent = formatBitRate(m.uploadBytesPerSecond);
    const QString received = formatBitRate(m.downloadBytesPerSecond);
    const QString network = text.localized(QStringLiteral("通信"));
    tiles.push_back({QStringLiteral("network"), network, QStringLiteral("↑ ") + sent, MonitorPalette::brightAccent(),
                     QStringLiteral("↓ ") + received, DashboardAccessibility::rates(network, sent, received, text)});
    return tiles;
}

void ChildMonitorView::connectToParent()
{
    // The runtime trims and checks the address; the view passes it as stored.
    if (!m_runtime)
        return;
    m_connection->awaitOutcome();
    m_runtime->connectTo(parentBaseURL());
}

void ChildMonitorView::toggleEvents() { setEventsExpanded(!m_eventsExpanded, !m_reduceMotion); }

void ChildMonitorView::setEventsExpanded(bool expanded, bool animated)
{
    m_eventsExpanded = expanded;
    m_events->setExpanded(expanded, animated);
}

void ChildMonitorView::refresh()
{
    if (!m_runtime)
        return;
    const ChildMonitorRuntime& runtime = *m_runtime;
    const TarvelLocalization text = localization();
    const auto& snapshot = runtime.snapshot();
    const QString address = parentBaseURL();

    m_header->retranslate();
    m_header->setRefreshEnabled(!runtime.isLoading() && snapshot.has_value());
    m_connection->retranslate();
    m_connection->setAddress(address);
    m_connection->setState({snapshot.has_value(), runtime.isLoading(), runtime.errorMessage(),
                            snapshot ? snapshot->host.name : QString()});
    // While the last poll failed the parent's own word on its state is stale: the cards keep
    // its data but show the connection's state.
    std::optional<MonitorAPIHost> host;
    if (snapshot) {
        host = snapshot->host;
        if (runtime.errorMessage())
            host->available = false;
    }
    m_machineList->setValues(host, host && !m_snapshotAddress.isEmpty() ? m_snapshotAddress : address);
    m_placeholder->retranslate();
    m_models->retranslate();
    m_events->retranslate();
    m_events->setEvents(runtime.events());
    if (snapshot) {
        m_hostCard->setHost(*host);
        m_metricsGrid->setMetrics(metrics(snapshot->metrics, text));
        m_memoryPressure->setValues(memoryValues(snapshot->metrics));
        m_models->setModels(snapshot->aiModels);
        m_applications->setApplications(runtime.additionalApplications());
        m_footer->setValues(*host, runtime.lastUpdated());
    }
    // Cards made since the last time (catalog applications) hand over their shadows too.
    adoptShadows();
    showCards();
}

void ChildMonitorView::showCards()
{
    // An answer that comes while the fonts and shadows are still being prepared (a child
    // that connects as it starts is answered within a few turns) waits for them, a few more
    // turns, rather than have the one turn that shows the cards do all of it at once; only
    // the cards are shown then, the rest was brought up to date with the answer.
    const bool has = m_runtime && m_runtime->snapshot().has_value() && m_shadowWarming->isDone();
    m_snapshotCards->setVisible(has);
    m_placeholderPanel->setVisible(!has);
    m_footerPanel->setVisible(has);
    // The compact column shows its events only beside the parent's data.
    m_eventsPanel->setVisible(has || arrangement() == Arrangement::wide);
}

bool ChildMonitorView::showsSnapshotCards() const { return m_snapshotCards->isVisibleTo(this); }
bool ChildMonitorView::showsPlaceholder() const { return m_placeholderPanel->isVisibleTo(this); }
bool ChildMonitorView::showsFooter() const { return m_footerPanel->isVisibleTo(this); }
bool ChildMonitorView::showsMachineList() const { return m_machineListPanel->isVisibleTo(this); }

QWidget* ChildMonitorView::buildArrangement(std::size_t index)
{
    const auto arrangement = Arrangement(index);
    // What the new arrangement does not place waits, hidden, on the view itself.
    m_machineListPanel->hide();
    m_machineListPanel->setParent(this);
    m_eventsPanel->setMinimumWidth(0);
    m_eventsPanel->setMaximumWidth(QWIDGETSIZE_MAX);

    QWidget* root = nullptr;
    switch (arrangement) {
    case Arrangement::wide: {
        auto* left = new QWidget;
        QVBoxLayout* leftColumn = stackLayout(left, 0, 16);
        leftColumn->addWidget(m_connectionPanel);
        leftColumn->addWidget(m_machineListPanel, 1);
        m_machineListPanel->show();
        root = buildWideColumns({.header = m_header,
                                 .left = left,
                                 .centre = {m_snapshotCards, m_placeholderPanel},
                                 .events = m_eventsPanel,
                                 .footer = m_footerPanel});
        // After its fixed width, so that the panel's own policy is the one it keeps.
        setFills(*m_eventsPanel, true);
        m_events->setFillsHeight(true);
        break;
    }
    case Arrangement::compact: {
        auto* page = new QWidget;
        auto* centring = new QHBoxLayout(page);
        centring->setContentsMargins(0, 0, 0, 0);
        centring->setSpacing(0);
        auto* stack = new QWidget;
        stack->setMaximumWidth(compactMaximumWidth);
        QVBoxLayout* stackColumn = stackLayout(stack, 14, 16);
        stackColumn->addWidget(m_header);
        stackColumn->addWidget(m_connectionPanel);
        stackColumn->addWidget(m_snapshotCards);
        stackColumn->addWidget(m_placeholderPanel);
        m_eventsPanel->setExpandsVertically(false);
        m_events->setFillsHeight(false);
        stackColumn->addWidget(m_eventsPanel);
        stackColumn->addWidget(m_footerPanel);
        stackColumn->addStretch();
        // The column takes the width up to its limit and stays centred in a wider window.
        centring->addStretch(1);
        centring->addWidget(stack, 10000);
        centring->addStretch(1);
        root = transparentScrollArea(page, false);
        root->setParent(this);
        break;
    }
    }
    return root;
}

void ChildMonitorView::arrangementChanged(std::optional<std::size_t> previous)
{
    refresh();
    // The wide layout opens the events list as it comes on screen and closes it as it leaves.
    const auto wide = std::size_t(Arrangement::wide);
    if (arrangementIndex() == wide)
        setEventsExpanded(true, false);
    else if (previous == wide)
        setEventsExpanded(false, false);
}

}  // namespace tarvel
