#include "app/dashboards/parent/ContentView.h"

#include "app/core/AdditionalAIApplicationMonitor.h"
#include "app/core/LocalMonitor.h"
#include "app/core/MonitorSettings.h"
#include "app/dashboards/parent/ContentViewSections.h"
#include "app/dashboards/kit/DashboardPages.h"
#include "app/dashboards/kit/DashboardUpdates.h"
#include "app/dashboards/kit/EmbossedSurfaceWidget.h"
#include "app/dashboards/kit/InitialWindowFrameConfigurator.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/parent/ContentViewSections.h"
#include "app/dashboards/parent/DashboardHeader.h"
#include "app/dashboards/parent/MachinePicker.h"
#include "app/dashboards/parent/MachineSidebar.h"
#include "app/link/MonitorAPIServer.h"
#include "platform/UserDefaults.h"

#include <QBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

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
    : QWidget(parent), m_sources(sources), m_monitor(sources.monitor)
{
    Q_ASSERT(m_sources.defaults);
    setPalette(MonitorPalette::widgetPalette());
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_header = new DashboardHeader(localization(), this);
    m_sidebar = new MachineSidebar(localization(), this);
    m_picker = new MachinePicker(localization(), this);
    m_systemOverviewCard = ContentViewSections::makeSystemOverviewCard(*this);
    m_metricsGrid = ContentViewSections::makeMetricsGrid(*this);
    m_aiApplicationSection = ContentViewSections::makeAIApplicationSection(*this);
    m_eventsPanel = ContentViewSections::makeEventsPanel(*this);
    m_footer = ContentViewSections::makeFooter(*this);
    m_configurator = new InitialWindowFrameConfigurator(QSize(preferredWidth, preferredHeight), this);

    // Several sources publish in one pass of the monitor; they are answered together, once,
    // and only while the dashboard can be seen.
    m_updates = new DashboardUpdates(*this, [this] {
        refreshOwnViews();
        emit contentChanged();
    });
    const auto changed = [this] { m_updates->request(); };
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

    refreshOwnViews();
    arrange(arrangementFor(width()));
}

ContentView::~ContentView() = default;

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
         MonitorPalette::rgb(0.25, 0.72, 0.95), s.cpuHistory, trendText(s.cpuHistory, fraction, text)},
        {text.localized(QStringLiteral("メモリ")), formatPercent(s.memoryFraction(), available),
         usage(s.memoryUsedBytes, s.memoryTotalBytes, &formatBinaryBytes), QStringLiteral("memorychip"),
         MonitorPalette::rgb(0.25, 0.72, 0.95), s.memoryHistory, trendText(s.memoryHistory, fraction, text)},
        {text.localized(QStringLiteral("ストレージ")), formatPercent(s.storageFraction(), available),
         usage(s.storageUsedBytes, s.storageTotalBytes, &formatDecimalBytes), QStringLiteral("internaldrive"),
         MonitorPalette::rgb(0.40, 0.80, 0.65), s.storageHistory, trendText(s.storageHistory, fraction, text)},
        {text.localized(QStringLiteral("通信")),
         QStringLiteral("↑ ") + formatBitRate(s.uploadBytesPerSecond, available),
         QStringLiteral("↓ ") + formatBitRate(s.downloadBytesPerSecond, available), QStringLiteral("network"),
         MonitorPalette::rgb(0.40, 0.80, 0.95), s.networkHistory, trendText(s.networkHistory, megabits, text)},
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
    if (wanted != m_arrangement || !m_arranged)
        arrange(wanted);
    if (m_arrangementRoot)
        m_arrangementRoot->setGeometry(rect());
    m_background.invalidate();
}

void ContentView::arrange(Arrangement arrangement)
{
    QWidget* previous = m_arrangementRoot;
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
    EmbossedSurfaceWidget* centre = nullptr;
    switch (arrangement) {
    case Arrangement::wide: {
        root = new QWidget(this);
        QVBoxLayout* column = stackLayout(root, 18, 16);
        column->addWidget(m_header);
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        column->addLayout(row, 1);
        m_sidebar->setFixedWidth(300);
        row->addWidget(m_sidebar, 0, Qt::AlignTop);
        centre = new EmbossedSurfaceWidget(22, MonitorPalette::columnBackground());
        centre->setObjectName(QStringLiteral("centreColumn"));
        auto* page = new QWidget;
        QVBoxLayout* overview = stackLayout(page, 16, 16);
        overview->addWidget(m_systemOverviewCard);
        overview->addWidget(m_metricsGrid);
        overview->addWidget(m_aiApplicationSection);
        overview->addStretch();
        stackLayout(centre, 0, 0)->addWidget(transparentScrollArea(page, true));
        row->addWidget(centre, 1);
        m_eventsPanel->setFixedWidth(320);
        // The event list fills the column's height, as its scrolling timeline asks.
        row->addWidget(m_eventsPanel);
        column->addWidget(m_footer);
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
    root->setObjectName(QStringLiteral("arrangement"));
    for (QWidget* widget : placed)
        widget->show();
    // The view paints the shadows of the outermost surfaces itself, beneath everything, so
    // that no shadow effect sits inside another (Qt paints nested effects unreliably) and
    // none is cut off by a parent.
    for (const auto& surface : m_shadowedSurfaces)
        if (surface)
            surface->removeEventFilter(this);
    m_shadowedSurfaces.clear();
    if (centre)
        placed.push_back(centre);
    for (QWidget* widget : placed) {
        if (auto* surface = qobject_cast<EmbossedSurfaceWidget*>(widget)) {
            surface->setCastsShadow(false);
            surface->installEventFilter(this);
            m_shadowedSurfaces.emplace_back(surface);
        }
    }
    for (auto* scroll : root->findChildren<QScrollArea*>())
        connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    if (auto* scroll = qobject_cast<QScrollArea*>(root))
        connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    root->setGeometry(rect());
    root->show();
    m_arrangementRoot = root;
    m_arrangement = arrangement;
    m_arranged = true;
    // Every placed widget has moved into the new tree, so the old one goes alone.
    delete previous;
    m_configurator->raise();
}

bool ContentView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        update();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ContentView::paintEvent(QPaintEvent* event)
{
    m_background.paint(*this, *event);
    QPainter painter(this);
    const QRect area = event->rect();
    painter.setClipRect(area);
    for (const auto& surface : m_shadowedSurfaces) {
        if (!surface || !surface->isVisibleTo(this))
            continue;
        // A surface in a scrolling page shows, and casts its shadow, only inside the viewport.
        QRect visible = rect();
        for (QWidget* ancestor = surface->parentWidget(); ancestor && ancestor != this;
             ancestor = ancestor->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea*>(ancestor->parentWidget())) {
                visible = QRect(ancestor->mapTo(this, QPoint(0, 0)), ancestor->size());
                break;
            }
        }
        const QRect at(surface->mapTo(this, QPoint(0, 0)), surface->size());
        painter.save();
        painter.setClipRect(visible & area);
        surface->surface().paintShadow(painter, QRectF(at));
        painter.restore();
    }
}

}  // namespace tarvel
