#include "app/frame/tray/MonitorMenuBarView.h"

#include "app/core/AdditionalAIApplicationMonitor.h"
#include "app/core/LocalMonitor.h"
#include "app/core/TarvelLocalization.h"
#include "app/core/ValueFormatters.h"
#include "app/dashboards/kit/DashboardLabel.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/MonitorText.h"
#include "app/dashboards/kit/SymbolView.h"
#include "app/dashboards/kit/Symbols.h"
#include "app/link/ChildMonitorRuntime.h"
#include "app/link/MonitorAPIServer.h"
#include "platform/UserDefaults.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvel {

namespace {

using Design = MonitorText::Design;

// A plain rounded fill behind its children.
class RoundedFill : public QWidget {
public:
    RoundedFill(const QColor& fill, double radius, QWidget* parent = nullptr)
        : QWidget(parent), m_fill(fill), m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }

private:
    QColor m_fill;
    double m_radius;
};

// A capsule track with a tinted capsule from the leading edge, never narrower than 3.
class CapsuleBar : public QWidget {
public:
    explicit CapsuleBar(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(5); }

    void set(double progress, const QColor& tint)
    {
        if (progress == m_progress && tint == m_tint)
            return;
        m_progress = progress;
        m_tint = tint;
        update();
    }
    double progress() const { return m_progress; }
    double filledWidth() const
    {
        const double fraction = std::isfinite(m_progress) ? std::clamp(m_progress, 0.0, 1.0) : 0.0;
        return std::max(3.0, width() * fraction);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const double radius = height() / 2.0;
        painter.setBrush(MonitorPalette::track());
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        painter.setBrush(m_tint);
        painter.drawRoundedRect(QRectF(0, 0, filledWidth(), height()), radius, radius);
    }

private:
    double m_progress = 0;
    QColor m_tint;
};

QLabel* textLabel(const QString& text, double size, QFont::Weight weight, const QColor& colour,
                  Design design = Design::Standard)
{
    return MonitorText::label(text, size, weight, colour, nullptr, design);
}

QWidget* divider()
{
    auto* line = new RoundedFill(MonitorPalette::divider(), 0);
    line->setObjectName(QStringLiteral("aiDivider"));
    line->setFixedHeight(1);
    return line;
}

// A push button drawn as a rounded fill with its label in one colour, dimmed while pressed.
class MenuButton : public QPushButton {
public:
    MenuButton(const QColor& fill, const QColor& ink, double pressedOpacity, QWidget* parent = nullptr)
        : QPushButton(parent), m_fill(fill), m_ink(ink), m_pressedOpacity(pressedOpacity)
    {
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
    }
    QString symbol;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isDown() ? m_pressedOpacity : 1.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(rect()), 9, 9);
        if (!symbol.isEmpty()) {
            Symbols::paint(painter, QRectF(rect()), symbol, 13, QFont::DemiBold, m_ink);
            return;
        }
        painter.setPen(m_ink);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor m_fill;
    QColor m_ink;
    double m_pressedOpacity;
};

double pressureProgress(MemoryPressureState pressure)
{
    switch (pressure) {
    case MemoryPressureState::warning: return 0.68;
    case MemoryPressureState::critical: return 1.0;
    case MemoryPressureState::normal: break;
    }
    return 0.34;
}

const QColor& pressureTint(MemoryPressureState pressure)
{
    switch (pressure) {
    case MemoryPressureState::warning: return MonitorPalette::warning();
    case MemoryPressureState::critical: return MonitorPalette::critical();
    case MemoryPressureState::normal: break;
    }
    return MonitorPalette::normal();
}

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

bool isCodex(const QString& runtime, const QString& name)
{
    return runtime.compare(u"ChatGPT", Qt::CaseInsensitive) == 0 || name.contains(u"Codex", Qt::CaseInsensitive);
}

template <typename Model>
MenuAIItem modelItem(const Model& model)
{
    QString title;
    if (isCodex(model.runtime, model.name))
        title = QStringLiteral("Codex");
    else
        title = model.runtime.isEmpty() ? model.name : model.runtime;
    return {QStringLiteral("model:") + model.id, title, model.name};
}

template <typename Model>
std::vector<MenuAIItem> itemsOf(const std::vector<Model>& models,
                                const std::vector<AdditionalAIApplicationStatus>& applications,
                                const TarvelLocalization& text)
{
    std::vector<MenuAIItem> items;
    for (const Model& model : models)
        items.push_back(modelItem(model));
    for (const AdditionalAIApplicationStatus& application : applications) {
        if (application.isRunning)
            items.push_back({QStringLiteral("application:") + application.id, application.displayName,
                             text.localized(QStringLiteral("アプリを検出"))});
    }
    return MenuAIItem::uniqueByTitle(items);
}

// The figures a local snapshot and a parent's metrics share by name.
template <typename Figures>
void copyFigures(MenuBarSnapshot& snapshot, const Figures& figures)
{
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

std::vector<MenuAIItem> MenuAIItem::uniqueByTitle(const std::vector<MenuAIItem>& items)
{
    std::vector<MenuAIItem> kept;
    QSet<QString> seen;
    for (const MenuAIItem& item : items) {
        const QString key = item.title.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.push_back(item);
    }
    return kept;
}

double MenuBarSnapshot::storageFraction() const
{
    if (storageTotalBytes == 0)
        return 0;
    const double fraction = double(storageUsedBytes) / double(storageTotalBytes);
    return fraction <= 0 ? 0 : std::min(fraction, 1.0);
}

struct MonitorMenuBarView::Tile : RoundedFill {
    explicit Tile(const QString& title) : RoundedFill(MonitorPalette::controlFill(), 12)
    {
        setMinimumHeight(88);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(6);
        auto* heading = new DashboardLabel(title, MonitorText::font(9, QFont::Medium), MonitorPalette::secondaryText());
        heading->setMinimumScaleFactor(0.75);
        value = textLabel(QString(), 15, QFont::DemiBold, MonitorPalette::accent());
        detail = new DashboardLabel(QString(), MonitorText::font(9, QFont::Medium), MonitorPalette::secondaryText());
        detail->setMinimumScaleFactor(0.7);
        column->addWidget(heading);
        column->addWidget(value);
        column->addWidget(bar = new CapsuleBar);
        column->addWidget(detail);
        column->addStretch();
        setAccessibleName(title);
    }
    void set(const QString& valueText, const QString& detailText, double progress, const QColor& tint)
    {
        value->setText(valueText);
        MonitorText::setColour(*value, tint);
        detail->setText(detailText);
        bar->set(progress, tint);
        setAccessibleDescription(valueText + QStringLiteral(", ") + detailText);
    }
    QLabel* value;
    DashboardLabel* detail;
    CapsuleBar* bar;
};

struct MonitorMenuBarView::AIRow : QWidget {
    explicit AIRow(const QString& runningWord)
    {
        setObjectName(QStringLiteral("aiRow"));
        setFixedHeight(47);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(11, 0, 11, 0);
        row->setSpacing(9);
        auto* chip = new RoundedFill(MonitorPalette::subtleFill(), 8);
        chip->setFixedSize(28, 28);
        auto* chipLayout = new QHBoxLayout(chip);
        chipLayout->setContentsMargins(0, 0, 0, 0);
        chipLayout->addWidget(new SymbolView(QStringLiteral("cpu"), 13, QFont::DemiBold, MonitorPalette::accent()),
                              0, Qt::AlignCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        title = textLabel(QString(), 12, QFont::DemiBold, MonitorPalette::primaryText());
        detail = new DashboardLabel(QString(), MonitorText::font(10, QFont::Medium), MonitorPalette::secondaryText());
        texts->addWidget(title);
        texts->addWidget(detail);
        row->addWidget(chip);
        row->addLayout(texts, 1);
        row->addWidget(textLabel(runningWord, 10, QFont::DemiBold, MonitorPalette::normal()));
    }
    void set(const MenuAIItem& item)
    {
        title->setText(item.title);
        detail->setText(item.detail);
        setAccessibleName(item.title + QStringLiteral(", ") + item.detail);
    }
    QLabel* title;
    DashboardLabel* detail;
};

MonitorMenuBarView::MonitorMenuBarView(MonitorMenuBarViewSources sources, MonitorAppRole role,
                                       std::function<void()> openMainWindow, QWidget* parent)
    : QWidget(parent), m_sources(sources), m_role(role), m_openMainWindow(std::move(openMainWindow))
{
    setObjectName(QStringLiteral("MonitorMenuBarView"));
    build();
    updateContent();

    // Every published change of the observed objects redraws once, after the burst of
    // signals one measurement or poll sends.
    if (LocalMonitor* monitor = m_sources.monitor) {
        connect(monitor, &LocalMonitor::snapshotChanged, this, &MonitorMenuBarView::scheduleUpdate);
        connect(monitor, &LocalMonitor::runningModelsChanged, this, &MonitorMenuBarView::scheduleUpdate);
    }
    if (MonitorAPIServer* server = m_sources.apiServer)
        connect(server, &MonitorAPIServer::activeSessionCountChanged, this, &MonitorMenuBarView::scheduleUpdate);
    if (AdditionalAIApplicationMonitor* applications = m_sources.additionalAIApplications)
        connect(applications, &AdditionalAIApplicationMonitor::applicationsChanged, this,
                &MonitorMenuBarView::scheduleUpdate);
    if (ChildMonitorRuntime* child = m_sources.childRuntime) {
        for (const auto signal : {&ChildMonitorRuntime::snapshotChanged, &ChildMonitorRuntime::errorMessageChanged,
                                  &ChildMonitorRuntime::lastUpdatedChanged,
                                  &ChildMonitorRuntime::additionalApplicationsChanged})
            connect(child, signal, this, &MonitorMenuBarView::scheduleUpdate);
    }
}

void MonitorMenuBarView::scheduleUpdate()
{
    if (m_updateQueued)
        return;
    m_updateQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_updateQueued = false;
        updateContent();
    });
}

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
        result.refreshedAt = child->lastUpdated().value_or(response.refreshedAt);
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
    if (m_role == MonitorAppRole::child) {
        const ChildMonitorRuntime* child = m_sources.childRuntime;
        return child ? childMenuBarStatus(child->snapshot(), child->errorMessage())
                     : MonitorMenuBarStatus::disconnected;
    }
    return m_sources.monitor ? parentMenuBarStatus(m_sources.monitor->snapshot()) : MonitorMenuBarStatus::disconnected;
}

std::vector<MenuAIItem> MonitorMenuBarView::aiItems(const std::vector<RunningAIModel>& models,
                                                    const std::vector<AdditionalAIApplicationStatus>& applications,
                                                    const TarvelLocalization& text)
{
    return itemsOf(models, applications, text);
}

std::vector<MenuAIItem> MonitorMenuBarView::localAIItems() const
{
    static const std::vector<RunningAIModel> noModels;
    static const std::vector<AdditionalAIApplicationStatus> noApplications;
    return itemsOf(m_sources.monitor ? m_sources.monitor->runningModels() : noModels,
                   m_sources.additionalAIApplications ? m_sources.additionalAIApplications->applications()
                                                      : noApplications,
                   TarvelLocalization(*m_sources.defaults));
}

std::vector<MenuAIItem> MonitorMenuBarView::remoteAIItems(const MonitorAPISnapshotResponse& response) const
{
    static const std::vector<AdditionalAIApplicationStatus> noApplications;
    return itemsOf(response.aiModels,
                   m_sources.childRuntime ? m_sources.childRuntime->additionalApplications() : noApplications,
                   TarvelLocalization(*m_sources.defaults));
}

void MonitorMenuBarView::refresh()
{
    if (m_role == MonitorAppRole::child) {
        if (m_sources.childRuntime)
            m_sources.childRuntime->refresh();
    } else if (m_sources.monitor) {
        m_sources.monitor->requestRefresh();
    }
}

QString MonitorMenuBarView::formatMemoryPair(quint64 usedBytes, quint64 totalBytes)
{
    const auto side = [](quint64 bytes) {
        return bytes == 0 ? QStringLiteral("—")
                          : QString::asprintf("%.1f GB", double(bytes) / double(quint64(1) << 30));
    };
    return side(usedBytes) + QStringLiteral(" / ") + side(totalBytes);
}

void MonitorMenuBarView::build()
{
    const TarvelLocalization text(*m_sources.defaults);
    const auto t = [&text](const char16_t* key) { return text.localized(QString::fromUtf16(key)); };

    setFixedWidth(popoverWidth);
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
    names->addWidget(m_hostLine);
    header->addLayout(names, 1);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(4);
    m_statusSymbol = new SymbolView(QStringLiteral("circle.slash"), 11, QFont::DemiBold, MonitorPalette::tertiaryText());
    m_statusText = textLabel(QString(), 11, QFont::DemiBold, MonitorPalette::tertiaryText());
    statusRow->addWidget(m_statusSymbol);
    statusRow->addWidget(m_statusText);
    header->addLayout(statusRow);
    stack->addLayout(header);

    // With a snapshot: tiles and the memory line, the running AI, the network line.
    m_details = new QWidget;
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(14);

    auto* figures = new QVBoxLayout;
    figures->setSpacing(8);
    auto* tiles = new QWidget;
    tiles->setAccessibleName(t(u"メモリープレッシャー") + QStringLiteral(", CPU, ") + t(u"ストレージ"));
    auto* tileRow = new QHBoxLayout(tiles);
    tileRow->setContentsMargins(0, 0, 0, 0);
    tileRow->setSpacing(8);
    m_tiles = {new Tile(t(u"メモリープレッシャー")), new Tile(QStringLiteral("CPU")), new Tile(t(u"ストレージ"))};
    for (Tile* tile : m_tiles)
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
    const QString runningWord = t(u"稼働中");
    for (std::size_t index = 0; index < m_aiRows.size(); ++index) {
        aiList->addWidget(m_aiRows[index] = new AIRow(runningWord));
        if (index < m_aiDividers.size())
            aiList->addWidget(m_aiDividers[index] = divider());
    }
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
    refreshButton->setAccessibleName(t(u"更新"));
    connect(refreshButton, &QPushButton::clicked, this, &MonitorMenuBarView::refresh);
    footer->addWidget(refreshButton);
    auto* openButton = new MenuButton(MonitorPalette::accent(), MonitorPalette::rgb(0.05, 0.10, 0.15), 0.75);
    openButton->setObjectName(QStringLiteral("open"));
    openButton->setText(t(u"通常画面を開く"));
    openButton->setAccessibleName(openButton->text());
    openButton->setFont(MonitorText::font(11, QFont::DemiBold));
    openButton->setFixedHeight(31);
    openButton->setMinimumWidth(openButton->fontMetrics().horizontalAdvance(openButton->text()) + 22);
    connect(openButton, &QPushButton::clicked, this, [this] {
        if (m_openMainWindow)
            m_openMainWindow();
    });
    footer->addWidget(openButton);
    stack->addLayout(footer);
}

void MonitorMenuBarView::updateContent()
{
    const TarvelLocalization text(*m_sources.defaults);
    const auto t = [&text](const QString& key) { return text.localized(key); };
    const std::optional<MenuBarSnapshot> shown = snapshot();
    const MonitorMenuBarStatus current = status();

    m_hostLine->setText(shown ? shown->hostName : t(QStringLiteral("親機未接続")));
    m_statusSymbol->setName(statusSymbol(current));
    m_statusSymbol->setColour(statusColour(current));
    m_statusText->setText(localizedStatusWord(current, text));
    MonitorText::setColour(*m_statusText, statusColour(current));
    setAccessibleName(QStringLiteral("Tarvel Monitor、") + m_statusText->text());

    m_details->setVisible(shown.has_value());
    m_placeholder->setVisible(!shown.has_value());
    if (!shown) {
        m_timeText->setText(t(QStringLiteral("取得待ち")));
        return;
    }

    static constexpr std::array pressureWords{u"正常", u"注意", u"危険"};
    const MemoryPressureState pressure = shown->memoryPressure;
    const QString memoryPair = formatMemoryPair(shown->memoryUsedBytes, shown->memoryTotalBytes);
    m_tiles[0]->set(t(QString::fromUtf16(pressureWords[std::size_t(pressure)])), memoryPair,
                    pressureProgress(pressure), pressureTint(pressure));
    m_tiles[1]->set(formatPercent(shown->cpuUsage),
                    text.localizedFormat(QStringLiteral("コア数 %@"), {QString::number(shown->cpuCount)}),
                    shown->cpuUsage, MonitorPalette::accent());
    m_tiles[2]->set(formatPercent(shown->storageFraction()),
                    formatBytes(shown->storageUsedBytes) + QStringLiteral(" / ") + formatBytes(shown->storageTotalBytes),
                    shown->storageFraction(), MonitorPalette::accent());
    m_memoryFigures->setText(memoryPair + QStringLiteral("・") + t(QStringLiteral("スワップ使用量")) + u' '
                             + formatBytes(shown->swapUsedBytes));

    const std::size_t count = shown->aiItems.size();
    m_aiCount->setText(QString::number(count));
    const std::size_t rows = std::min(count, m_aiRows.size());
    for (std::size_t index = 0; index < m_aiRows.size(); ++index) {
        if (index < rows)
            m_aiRows[index]->set(shown->aiItems[index]);
        m_aiRows[index]->setVisible(index < rows);
        if (index < m_aiDividers.size())
            m_aiDividers[index]->setVisible(index + 1 < rows);
    }
    m_aiEmpty->setVisible(count == 0);

    m_networkRates->setText(QStringLiteral("↓ ") + formatRate(shown->downloadBytesPerSecond) + QStringLiteral("   ↑ ")
                            + formatRate(shown->uploadBytesPerSecond));
    const QLocale locale(text.language() == TarvelLanguage::english ? QStringLiteral("en") : QStringLiteral("ja"));
    m_timeText->setText(t(QStringLiteral("最終更新")) + u' '
                        + locale.toString(shown->refreshedAt.toLocalTime().time(), QLocale::ShortFormat));
}

}  // namespace tarvel
