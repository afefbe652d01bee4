/*
 * Builds the tray popover once and then rewrites its texts, colours and visibility in place.
 * Signals of the source objects request an update through m_update; updateContent then takes a
 * fresh snapshot from the parent's monitor or the child's runtime and fills the widgets that build
 * created. Data flows one way: the refresh button only asks the source for new data, and the
 * result comes back through the same signals. The role is fixed at construction and decides which
 * source is read. The defaults must be set, since each text lookup dereferences them.
 */
#include "app/frame/tray/MonitorMenuBarView.h"

#include "app/core/applications/AdditionalAIApplicationMonitor.h"
#include "app/core/LocalMonitor.h"
#include "app/core/texts/TarvelLocalization.h"
#include "app/core/texts/ValueFormatters.h"
#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/DashboardLabel.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/MonitorText.h"
#include "app/dashboards/kit/SymbolView.h"
#include "app/frame/tray/MenuAIRow.h"
#include "app/frame/tray/MenuButton.h"
#include "app/frame/tray/MenuFigureTile.h"
#include "app/frame/tray/RoundedFill.h"
#include "app/link/ChildMonitorRuntime.h"
#include "app/link/MonitorAPIServer.h"
#include "platform/UserDefaults.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvel {

namespace {

using Design = MonitorText::Design;

// The label is made without a parent; adding it to a layout of the popover gives it one, and with
// it an owner.
QLabel* textLabel(const QString& text, double size, QFont::Weight weight, const QColor& colour,
                  Design design = Design::Standard)
{
    return MonitorText::label(text, size, weight, colour, nullptr, design);
}

// Only the height is fixed, so the surrounding layout stretches the line to the full width of the
// AI box.
QWidget* divider()
{
    auto* line = new RoundedFill(MonitorPalette::divider(), 0);
    line->setObjectName(QStringLiteral("aiDivider"));
    line->setFixedHeight(1);
    return line;
}

// A pressure level carries no measured amount, so each level fills a fixed share of the tile:
// about one third, two thirds, or all of it.
double pressureProgress(MemoryPressureState pressure)
{
    switch (pressure) {
    case MemoryPressureState::warning: return 0.68;
    case MemoryPressureState::critical: return 1.0;
    case MemoryPressureState::normal: break;
    }
    return 0.34;
}

// Each status has its own shape, so the four can be told apart without relying on colour.
QString statusSymbol(MonitorMenuBarStatus status)
{
    switch (status) {
    case MonitorMenuBarStatus::normal: return QStringLiteral("circle.fill");
    case MonitorMenuBarStatus::warning: return QStringLiteral("exclamationmark.circle.fill");
    case MonitorMenuBarStatus::critical: return QStringLiteral("exclamationmark.triangle.fill");
    case MonitorMenuBarStatus::disconnected: break;
    }
    return QStringLiteral("circle.slash");
}

// The result is a reference, so the palette functions used here must themselves return references
// to colours that outlive the call.
const QColor& statusColour(MonitorMenuBarStatus status)
{
    switch (status) {
    case MonitorMenuBarStatus::normal: return MonitorPalette::normal();
    case MonitorMenuBarStatus::warning: return MonitorPalette::warning();
    case MonitorMenuBarStatus::critical: return MonitorPalette::critical();
    case MonitorMenuBarStatus::disconnected: break;
    }
    return MonitorPalette::tertiaryText();
}

// The figures a local snapshot and a parent's metrics share by name.
template <typename Figures>
void copyFigures(MenuBarSnapshot& snapshot, const Figures& figures)
{
    // Both sources must have all of these members, or the template does not compile for them. Host
    // name, time, status and AI items are left to the caller, because the two roles take them from
    // different places.
    snapshot.cpuUsage = figures.cpuUsage;
    snapshot.cpuCount = figures.cpuCount;
    snapshot.memoryUsedBytes = figures.memoryUsedBytes;
    snapshot.memoryTotalBytes = figures.memoryTotalBytes;
    snapshot.storageUsedBytes = figures.storageUsedBytes;
    snapshot.storageTotalBytes = figures.storageTotalBytes;
    snapshot.downloadBytesPerSecond = figures.downloadBytesPerSecond;
    snapshot.uploadBytesPerSecond = figures.uploadBytesPerSecond;
    snapshot.swapUsedBytes = figures.swapUsedBytes;
    snapshot.memoryPressure = figures.memoryPressure;
}

}  // namespace

double MenuBarSnapshot::storageFraction() const
{
    // A total of 0 means there is nothing to divide by, as before the first measurement.
    if (storageTotalBytes == 0)
        return 0;
    // Both sides are converted before dividing; an integer division would give 0 for every partly
    // filled disk.
    const double fraction = double(storageUsedBytes) / double(storageTotalBytes);
    // Keeps the result within 0 to 1 even when the used figure exceeds the total: 250 of 1000
    // gives 0.25, while 1200 of 1000 gives 1.2 and is cut to 1.0.
    return fraction <= 0 ? 0 : std::min(fraction, 1.0);
}

MonitorMenuBarView::MonitorMenuBarView(MonitorMenuBarViewSources sources, MonitorAppRole role,
                                       std::function<void()> openMainWindow, QWidget* parent)
    : QWidget(parent),
      m_sources(sources),
      m_role(role),
      m_openMainWindow(std::move(openMainWindow)),
      m_update(this, [this] { updateContent(); })
{
    setObjectName(QStringLiteral("MonitorMenuBarView"));
    // The widgets must exist before the first updateContent, which writes to them without null
    // checks. That first call fills the popover at once, without waiting for a signal.
    build();
    updateContent();

    // Every published change of the observed objects redraws once, after the burst of
    // signals one measurement or poll sends.
    const auto scheduleUpdate = [this] { m_update.request(); };
    // Each source may be missing and is then skipped. Passing this as the context object ends the
    // connections when the view is destroyed.
    if (LocalMonitor* monitor = m_sources.monitor) {
        connect(monitor, &LocalMonitor::snapshotChanged, this, scheduleUpdate);
        connect(monitor, &LocalMonitor::runningModelsChanged, this, scheduleUpdate);
    }
    if (MonitorAPIServer* server = m_sources.apiServer) {
        connect(server, &MonitorAPIServer::activeSessionCountChanged, this, scheduleUpdate);
        connect(server, &MonitorAPIServer::listenerFailureChanged, this, scheduleUpdate);
    }
    if (AdditionalAIApplicationMonitor* applications = m_sources.additionalAIApplications)
        connect(applications, &AdditionalAIApplicationMonitor::applicationsChanged, this,
                scheduleUpdate);
    if (ChildMonitorRuntime* child = m_sources.childRuntime) {
        // The list works because these signals share one member pointer type; a signal with other
        // parameters needs a connect call of its own.
        for (const auto signal : {&ChildMonitorRuntime::snapshotChanged, &ChildMonitorRuntime::errorMessageChanged,
                                  &ChildMonitorRuntime::lastUpdatedChanged,
                                  &ChildMonitorRuntime::additionalApplicationsChanged})
            connect(child, signal, this, scheduleUpdate);
    }
}

// Returns nothing when there is no data object to read: for a child, no runtime or no answer yet;
// for a parent, no monitor. A parent whose monitor has no usable measurement still gets a
// snapshot, with the status disconnected.
std::optional<MenuBarSnapshot> MonitorMenuBarView::snapshot() const
{
    MenuBarSnapshot result;
    if (m_role == MonitorAppRole::child) {
        const ChildMonitorRuntime* child = m_sources.childRuntime;
        if (!child || !child->snapshot())
            return std::nullopt;
        const MonitorAPISnapshotResponse& response = *child->snapshot();
        result.hostName = response.host.name;
        copyFigures(result, response.metrics);
        // The runtime's own update time is preferred; the time inside the parent's answer is used
        // only when the runtime has none.
        result.refreshedAt = child->lastUpdated().value_or(response.refreshedAt);
        // The status is judged apart from the figures. When a poll fails but the runtime still
        // holds an answer, the old figures stay visible beside the status disconnected.
        result.status = status();
        result.aiItems = remoteAIItems(response);
        return result;
    }
    if (!m_sources.monitor)
        return std::nullopt;
    const LocalMonitorSnapshot& local = m_sources.monitor->snapshot();
    result.hostName = local.hostName;
    copyFigures(result, local);
    result.refreshedAt = local.refreshedAt;
    result.status = status();
    result.aiItems = localAIItems();
    return result;
}

MonitorMenuBarStatus MonitorMenuBarView::status() const
{
    // The role goes in as its raw text because currentMenuBarStatus decides on that text. Missing
    // sources are passed on as null, which it accepts.
    return currentMenuBarStatus(rawValue(m_role), m_sources.monitor, m_sources.childRuntime);
}

std::vector<MenuAIItem> MonitorMenuBarView::aiItems(const std::vector<RunningAIModel>& models,
                                                    const std::vector<AdditionalAIApplicationStatus>& applications,
                                                    const TarvelLocalization& text)
{
    return menuAIItems(models, applications, text);
}

std::vector<MenuAIItem> MonitorMenuBarView::localAIItems() const
{
    // A missing source counts as an empty list, so the other source's items are still shown.
    static const std::vector<RunningAIModel> noModels;
    static const std::vector<AdditionalAIApplicationStatus> noApplications;
    return menuAIItems(m_sources.monitor ? m_sources.monitor->runningModels() : noModels,
                   m_sources.additionalAIApplications ? m_sources.additionalAIApplications->applications()
                                                      : noApplications,
                   TarvelLocalization(*m_sources.defaults));
}

std::vector<MenuAIItem> MonitorMenuBarView::remoteAIItems(const MonitorAPISnapshotResponse& response) const
{
    static const std::vector<AdditionalAIApplicationStatus> noApplications;
    // The models come from the parent's answer, but the additional applications come from the
    // runtime, which signals their changes separately.
    return menuAIItems(response.aiModels,
                   m_sources.childRuntime ? m_sources.childRuntime->additionalApplications() : noApplications,
                   TarvelLocalization(*m_sources.defaults));
}

// Does not redraw by itself; the popover changes when the source signals new data. Without a
// source for the role, the call does nothing.
void MonitorMenuBarView::refresh()
{
    if (m_role == MonitorAppRole::child) {
        if (m_sources.childRuntime)
            m_sources.childRuntime->refresh();
    } else if (m_sources.monitor) {
        m_sources.monitor->requestRefresh();
    }
}

// Called once, from the constructor. Captions set here are looked up this one time; updateContent
// later rewrites only the changing texts. Widgets that updateContent needs again are kept in
// members, and the others are reached only through the widget tree.
void MonitorMenuBarView::build()
{
    const TarvelLocalization text(*m_sources.defaults);
    // Holds a reference to the local text object, so it must not be captured by a click handler,
    // which runs after build has returned.
    const auto t = [&text](const char16_t* key) { return text.localized(QString::fromUtf16(key)); };

    setFixedWidth(popoverWidth);
    // Without this the Window colour set below would not be painted as the background when the
    // view sits inside another widget.
    setAutoFillBackground(true);
    QPalette colours = MonitorPalette::widgetPalette();
    colours.setColor(QPalette::Window, MonitorPalette::base());
    setPalette(colours);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(14);

    // Header: role and host on the leading side, the status label on the trailing side.
    auto* header = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    names->addWidget(textLabel(t(m_role == MonitorAppRole::parent ? u"親機" : u"子機"), 10, QFont::Medium,
                               MonitorPalette::secondaryText()));
    m_hostLine = new DashboardLabel(QString(), MonitorText::font(19, QFont::DemiBold), MonitorPalette::primaryText());
    // A long host line ("Not connected to parent" in English) wraps at a word onto a second
    // line rather than losing its end beside the status; the whole text is its tooltip.
    m_hostLine->setMaximumLines(2);
    names->addWidget(m_hostLine);
    // The stretch factor gives the spare width to the names, so the status keeps its natural size
    // at the trailing edge.
    header->addLayout(names, 1);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(4);
    m_statusSymbol = new SymbolView(QStringLiteral("circle.slash"), 11, QFont::DemiBold, MonitorPalette::tertiaryText());
    m_statusText = textLabel(QString(), 11, QFont::DemiBold, MonitorPalette::tertiaryText());
    statusRow->addWidget(m_statusSymbol);
    statusRow->addWidget(m_statusText);
    header->addLayout(statusRow);
    stack->addLayout(header);

    // The parent's API that cannot listen: no child can connect, whatever the figures say.
    m_apiFailure = new QWidget;
    auto* failureRow = new QHBoxLayout(m_apiFailure);
    failureRow->setContentsMargins(0, 0, 0, 0);
    failureRow->setSpacing(4);
    failureRow->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 11, QFont::DemiBold,
                                         MonitorPalette::warning()));
    m_apiFailureText = textLabel(QString(), 11, QFont::DemiBold, MonitorPalette::warning());
    // Lets a long failure text grow downwards, as the popover's width is fixed.
    m_apiFailureText->setWordWrap(true);
    failureRow->addWidget(m_apiFailureText, 1);
    m_apiFailure->hide();
    stack->addWidget(m_apiFailure);

    // With a snapshot: tiles and the memory line, the running AI, the network line.
    m_details = new QWidget;
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(14);

    auto* figures = new QVBoxLayout;
    figures->setSpacing(8);
    auto* tiles = new QWidget;
    // The name is set on the container, so the three tiles are announced as one group.
    tiles->setAccessibleName(
        DashboardAccessibility::joined({t(u"メモリープレッシャー"), QStringLiteral("CPU"), t(u"ストレージ")}, text));
    auto* tileRow = new QHBoxLayout(tiles);
    tileRow->setContentsMargins(0, 0, 0, 0);
    tileRow->setSpacing(8);
    // The order is fixed: updateContent addresses pressure as 0, CPU as 1 and storage as 2.
    m_tiles = {new MenuFigureTile(t(u"メモリープレッシャー")), new MenuFigureTile(QStringLiteral("CPU")), new MenuFigureTile(t(u"ストレージ"))};
    // Equal stretch factors share the spare width evenly among the tiles.
    for (MenuFigureTile* tile : m_tiles)
        tileRow->addWidget(tile, 1);
    figures->addWidget(tiles);
    auto* memoryLine = new QHBoxLayout;
    memoryLine->addWidget(textLabel(t(u"メモリ使用量"), 10, QFont::Medium, MonitorPalette::secondaryText()));
    memoryLine->addStretch();
    m_memoryFigures = textLabel(QString(), 10, QFont::Medium, MonitorPalette::secondaryText());
    memoryLine->addWidget(m_memoryFigures);
    figures->addLayout(memoryLine);
    details->addLayout(figures);

    auto* running = new QVBoxLayout;
    running->setSpacing(7);
    auto* runningTitle = new QHBoxLayout;
    runningTitle->addWidget(textLabel(t(u"起動中のAI"), 11, QFont::DemiBold, MonitorPalette::secondaryText()));
    runningTitle->addStretch();
    m_aiCount = textLabel(QString(), 11, QFont::DemiBold, MonitorPalette::secondaryText());
    runningTitle->addWidget(m_aiCount);
    running->addLayout(runningTitle);
    auto* aiBox = new RoundedFill(MonitorPalette::controlFill(), 13);
    auto* aiList = new QVBoxLayout(aiBox);
    aiList->setContentsMargins(0, 0, 0, 0);
    aiList->setSpacing(0);
    // All rows are created up front and later only shown or hidden. A divider follows every row
    // but the last: with three rows and two dividers, rows 0 and 1 get one.
    for (std::size_t index = 0; index < m_aiRows.size(); ++index) {
        aiList->addWidget(m_aiRows[index] = new MenuAIRow(text));
        if (index < m_aiDividers.size())
            aiList->addWidget(m_aiDividers[index] = divider());
    }
    // Shares the box with the rows, and is shown only when there is no AI item at all.
    m_aiEmpty = textLabel(t(u"起動中のAIはありません"), 11, QFont::Medium, MonitorPalette::secondaryText());
    m_aiEmpty->setMinimumHeight(44);
    m_aiEmpty->setContentsMargins(11, 0, 11, 0);
    aiList->addWidget(m_aiEmpty);
    running->addWidget(aiBox);
    details->addLayout(running);

    auto* network = new RoundedFill(MonitorPalette::controlFill(), 11);
    network->setFixedHeight(36);
    auto* networkRow = new QHBoxLayout(network);
    networkRow->setContentsMargins(11, 0, 11, 0);
    networkRow->addWidget(textLabel(t(u"通信"), 11, QFont::Medium, MonitorPalette::secondaryText(), Design::Monospaced));
    networkRow->addStretch();
    m_networkRates = textLabel(QString(), 11, QFont::Medium, MonitorPalette::primaryText(), Design::Monospaced);
    networkRow->addWidget(m_networkRates);
    details->addWidget(network);
    stack->addWidget(m_details);

    // Without a snapshot: one placeholder box.
    m_placeholder = new RoundedFill(MonitorPalette::controlFill(), 13);
    m_placeholder->setMinimumHeight(110);
    auto* placeholder = new QVBoxLayout(m_placeholder);
    placeholder->setSpacing(8);
    // This stretch and the one after the hint centre the symbol and text vertically in the box.
    placeholder->addStretch();
    placeholder->addWidget(new SymbolView(QStringLiteral("antenna.radiowaves.left.and.right.slash"), 22, QFont::Medium,
                                          MonitorPalette::secondaryText()),
                           0, Qt::AlignHCenter);
    auto* hint = textLabel(t(u"親機へ接続すると、状態をここで確認できます。"), 11, QFont::Medium,
                           MonitorPalette::secondaryText());
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    placeholder->addWidget(hint);
    placeholder->addStretch();
    stack->addWidget(m_placeholder);

    // Footer: the time of the data, refresh and open.
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    m_timeText = textLabel(QString(), 10, QFont::Medium, MonitorPalette::secondaryText(), Design::Monospaced);
    footer->addWidget(m_timeText);
    footer->addStretch();
    auto* refreshButton = new MenuButton(MonitorPalette::controlFill(), MonitorPalette::primaryText(), 0.7);
    refreshButton->setObjectName(QStringLiteral("refresh"));
    refreshButton->symbol = QStringLiteral("arrow.clockwise");
    refreshButton->setFixedSize(31, 31);
    refreshButton->setToolTip(t(u"更新"));
    // The button shows only a symbol, so a screen reader depends on this name.
    refreshButton->setAccessibleName(t(u"更新"));
    connect(refreshButton, &QPushButton::clicked, this, &MonitorMenuBarView::refresh);
    footer->addWidget(refreshButton);
    auto* openButton = new MenuButton(MonitorPalette::accent(), MonitorPalette::onAccent(), 0.75);
    openButton->setObjectName(QStringLiteral("open"));
    openButton->setText(t(u"通常画面を開く"));
    openButton->setAccessibleName(openButton->text());
    openButton->setFont(MonitorText::font(11, QFont::DemiBold));
    openButton->setFixedHeight(31);
    // Must come after setText and setFont, since it measures the text in the final font. A text 90
    // pixels wide gives a minimum of 112.
    openButton->setMinimumWidth(openButton->fontMetrics().horizontalAdvance(openButton->text()) + 22);
    // The callback may be empty, and calling an empty std::function throws, hence the test.
    connect(openButton, &QPushButton::clicked, this, [this] {
        if (m_openMainWindow)
            m_openMainWindow();
    });
    footer->addWidget(openButton);
    stack->addLayout(footer);

    // Under the footer, at its trailing edge: the way to end the program, which closing the
    // window does not do while the tray item is there.
    auto* ending = new QHBoxLayout;
    ending->addStretch();
    m_quitButton = new MenuButton(MonitorPalette::controlFill(), MonitorPalette::primaryText(), 0.7);
    m_quitButton->setObjectName(QStringLiteral("quit"));
    m_quitButton->setText(t(u"Tarvel Monitorを終了"));
    m_quitButton->setAccessibleName(m_quitButton->text());
    m_quitButton->setFont(MonitorText::font(11, QFont::DemiBold));
    m_quitButton->setFixedHeight(31);
    m_quitButton->setMinimumWidth(m_quitButton->fontMetrics().horizontalAdvance(m_quitButton->text()) + 22);
    // Hidden until setQuitAction supplies something to run. The handler below reads m_quit at the
    // time of the click, so the action can be set or replaced after build.
    m_quitButton->hide();
    connect(m_quitButton, &QPushButton::clicked, this, [this] {
        if (m_quit)
            m_quit();
    });
    ending->addWidget(m_quitButton);
    stack->addLayout(ending);
}

void MonitorMenuBarView::setQuitAction(std::function<void()> quit)
{
    m_quit = std::move(quit);
    // Tests the member, because the parameter has been moved from. An empty function hides the
    // button again.
    m_quitButton->setVisible(bool(m_quit));
}

// Can be called at any time after construction, directly or through m_update. Everything is read
// anew, so no state from the last redraw decides what is shown.
void MonitorMenuBarView::updateContent()
{
    const TarvelLocalization text(*m_sources.defaults);
    const auto t = [&text](const QString& key) { return text.localized(key); };
    const std::optional<MenuBarSnapshot> shown = snapshot();
    // Asked for separately because the header needs a status even when there is no snapshot to
    // carry one.
    const MonitorMenuBarStatus current = status();

    m_hostLine->setText(shown ? shown->hostName : t(QStringLiteral("親機未接続")));
    m_hostLine->setToolTip(m_hostLine->text());
    m_statusSymbol->setName(statusSymbol(current));
    m_statusSymbol->setColour(statusColour(current));
    m_statusText->setText(localizedStatusWord(current, text));
    MonitorText::setColour(*m_statusText, statusColour(current));
    setAccessibleName(statusItemLabel(current, text));

    // Only a parent asks its server; for a child the text stays empty, which hides the row.
    const MonitorAPIServer* server = m_role == MonitorAppRole::parent ? m_sources.apiServer : nullptr;
    const QString apiFailure = server ? server->shownListenerFailure(text) : QString();
    m_apiFailureText->setText(apiFailure);
    m_apiFailure->setVisible(!apiFailure.isEmpty());

    // Exactly one of the details and the placeholder is visible after each update.
    m_details->setVisible(shown.has_value());
    m_placeholder->setVisible(!shown.has_value());
    // Everything below dereferences the snapshot. Leaving here keeps the old figures in the
    // details, but those are hidden.
    if (!shown) {
        m_timeText->setText(t(QStringLiteral("取得待ち")));
        return;
    }

    // Indexed by the numeric value of the pressure level, so the words must follow the order of
    // MemoryPressureState, counted from 0. A new level needs a word here, or the index runs past
    // the end.
    static constexpr std::array pressureWords{u"正常", u"注意", u"危険"};
    const MemoryPressureState pressure = shown->memoryPressure;
    // Used twice, in the pressure tile and in the memory line below it.
    const QString memoryPair = formatMemoryPair(shown->memoryUsedBytes, shown->memoryTotalBytes);
    m_tiles[0]->set(t(QString::fromUtf16(pressureWords[std::size_t(pressure)])), memoryPair,
                    pressureProgress(pressure), MonitorPalette::forMemoryPressure(pressure));
    m_tiles[1]->set(formatPercent(shown->cpuUsage),
                    text.localizedFormat(QStringLiteral("コア数 %@"), {QString::number(shown->cpuCount)}),
                    shown->cpuUsage, MonitorPalette::accent());
    // The clamped fraction feeds both the percentage and the bar, so they agree even when the used
    // bytes exceed the total.
    m_tiles[2]->set(formatPercent(shown->storageFraction()),
                    formatBytes(shown->storageUsedBytes) + QStringLiteral(" / ") + formatBytes(shown->storageTotalBytes),
                    shown->storageFraction(), MonitorPalette::accent());
    // The two parts count differently: the memory pair uses units of 1024 cubed, while formatBytes
    // uses powers of 1000 for the swap.
    m_memoryFigures->setText(memoryPair + QStringLiteral("・") + t(QStringLiteral("スワップ使用量")) + u' '
                             + formatBytes(shown->swapUsedBytes));

    const std::size_t count = shown->aiItems.size();
    m_aiCount->setText(QString::number(count));
    // The count label gives the full number, but at most three rows are filled: five items show
    // "5" above the first three.
    const std::size_t rows = std::min(count, m_aiRows.size());
    for (std::size_t index = 0; index < m_aiRows.size(); ++index) {
        if (index < rows)
            m_aiRows[index]->set(shown->aiItems[index]);
        m_aiRows[index]->setVisible(index < rows);
        // A divider shows only when the row after it does. With two rows, divider 0 is visible (1
        // < 2) and divider 1 is hidden (2 < 2 fails).
        if (index < m_aiDividers.size())
            m_aiDividers[index]->setVisible(index + 1 < rows);
    }
    m_aiEmpty->setVisible(count == 0);

    m_networkRates->setText(QStringLiteral("↓ ") + formatRate(shown->downloadBytesPerSecond) + QStringLiteral("   ↑ ")
                            + formatRate(shown->uploadBytesPerSecond));
    // The time format follows the program's display language, not the system's locale.
    const QLocale locale(text.language() == TarvelLanguage::english ? QStringLiteral("en") : QStringLiteral("ja"));
    // Converted to local time before the date is dropped, so the clock time is right for the
    // viewer's time zone.
    m_timeText->setText(t(QStringLiteral("最終更新")) + u' '
                        + locale.toString(shown->refreshedAt.toLocalTime().time(), QLocale::ShortFormat));
}

}  // namespace tarvel
