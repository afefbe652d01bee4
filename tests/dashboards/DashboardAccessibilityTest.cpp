#include "app/dashboards/child/ChildConnectionPanel.h"
#include "app/core/MonitorSettings.h"
#include "app/dashboards/child/ChildButtonStyles.h"
#include "app/dashboards/child/ChildHostCard.h"
#include "app/dashboards/child/ChildMetricsGrid.h"
#include "app/dashboards/child/ChildMonitorView.h"
#include "app/dashboards/kit/InitialWindowFrameConfigurator.h"
#include "app/dashboards/parent/ContentView.h"
#include "app/dashboards/parent/MetricCard.h"
#include "app/dashboards/parent/SystemOverviewCard.h"
#include "app/link/ChildMonitorRuntime.h"
#include "tests/dashboards/AccessibleTree.h"
#include "tests/dashboards/ParentStandIn.h"
#include "tests/dashboards/WidgetTestSupport.h"
#include "tests/support/LocalMonitorFixture.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QRegularExpression>

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// Japanese script (kana and kanji) in a text.
bool hasJapanese(const QString& text)
{
    static const QRegularExpression japanese(QStringLiteral("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]"));
    return text.contains(japanese);
}

std::vector<const test::AccessibleNode*> nodesUnder(const test::AccessibleTree& tree, const QWidget& widget)
{
    std::vector<const test::AccessibleNode*> result;
    int depth = -1;
    for (const test::AccessibleNode* n : tree.shown()) {
        if (depth >= 0 && n->depth <= depth)
            break;
        if (depth < 0 && n->widget == &widget)
            depth = n->depth;
        if (depth >= 0)
            result.push_back(n);
    }
    return result;
}

// Whether `names` holds `expected` in that order (other names may lie between).
bool inOrder(const QStringList& names, const QStringList& expected)
{
    qsizetype at = 0;
    for (const QString& name : names)
        if (at < expected.size() && name == expected[at])
            ++at;
    return at == expected.size();
}

// Tab reaches every control in reading order and comes round to the first again.
void expectKeyboardGoesRound(QWidget& window, const test::AccessibleTree& tree)
{
    const QStringList faults = test::keyboardPathFaults(window, tree);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    const QList<QWidget*> visited = test::tabThrough(window);
    QList<QWidget*> round = DashboardAccessibility::keyboardPath(window);
    ASSERT_FALSE(round.isEmpty());
    round << round.first();
    EXPECT_EQ(visited, round);
}

class ParentDashboardAccessibilityTest : public test::LocalMonitorFixture {
protected:
    void SetUp() override
    {
        test::widgetApplication();
        LocalMonitorFixture::SetUp();
        monitor = makeMonitor();
        for (int i = 0; i < 3; ++i) {
            metrics->addTicks(30 + 20 * i, 70 - 20 * i);
            pass(*monitor);
        }
        view = std::make_unique<ContentView>(ContentViewSources{monitor.get(), nullptr, nullptr, defaults.get()});
    }

    void TearDown() override
    {
        view.reset();
        monitor->stop();
    }

    void showAt(int width)
    {
        view->show();
        ASSERT_TRUE(test::spinUntil([&] { return view->windowConfigurator().hasConfiguredWindow(); }));
        view->resize(width, 1000);
        test::settle();
    }

    std::unique_ptr<LocalMonitor> monitor;
    std::unique_ptr<ContentView> view;
};

TEST_F(ParentDashboardAccessibilityTest, EveryShownTextFigureAndControlReadsInEveryArrangement)
{
    for (const int width : {1500, 1100, 800}) {
        SCOPED_TRACE(width);
        showAt(width);
        const test::AccessibleTree tree(*view);
        EXPECT_TRUE(tree.faults.isEmpty()) << tree.faults.join(u'\n').toStdString() << "\n"
                                           << tree.listing().toStdString();
        expectKeyboardGoesRound(*view, tree);
    }
}

TEST_F(ParentDashboardAccessibilityTest, HostCardAndMetricCardsReadTheirFigures)
{
    showAt(1500);
    const test::AccessibleTree tree(*view);
    const LocalMonitorSnapshot snapshot = monitor->snapshot();
    auto* overview = view->findChild<SystemOverviewCard*>();
    ASSERT_NE(overview, nullptr);
    const QStringList card = tree.names(nodesUnder(tree, *overview));
    const struct {
        const char16_t* label;
        QString value;
    } chips[] = {
        {u"ホスト", snapshot.hostName},
        {u"OS", snapshot.operatingSystem},
        {u"CPU", snapshot.processorName},
    };
    for (const auto& chip : chips)
        EXPECT_TRUE(inOrder(card, {text(chip.label), chip.value})) << chip.value.toStdString() << "\n"
                                                                   << card.join(u'\n').toStdString();
    const QString gauge = text(u"CPU使用率") + u' ' + ContentView::formatPercent(snapshot.cpuUsage, true);
    bool gaugeRead = false;
    for (const test::AccessibleNode* n : nodesUnder(tree, *overview))
        if (n->node->text(QAccessible::Name) == gauge) {
            gaugeRead = true;
            EXPECT_EQ(n->node->role(), QAccessible::ProgressBar);
            ASSERT_NE(n->node->valueInterface(), nullptr);
            EXPECT_NEAR(n->node->valueInterface()->currentValue().toDouble(), snapshot.cpuUsage * 100, 1e-6);
        }
    EXPECT_TRUE(gaugeRead) << card.join(u'\n').toStdString();

    const QList<MetricCard*> cards = view->findChildren<MetricCard*>();
    const std::vector<Metric> metrics = view->metrics();
    ASSERT_EQ(cards.size(), qsizetype(metrics.size()));
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const Metric& metric = metrics[size_t(i)];
        SCOPED_TRACE(metric.label.toStdString());
        const auto nodes = nodesUnder(tree, *cards[i]);
        ASSERT_FALSE(nodes.empty());
        EXPECT_EQ(nodes.front()->node->role(), QAccessible::Grouping);
        EXPECT_EQ(nodes.front()->node->text(QAccessible::Name), metric.label);
        EXPECT_TRUE(inOrder(tree.names(nodes), {metric.label, metric.value, metric.detail, metric.trend}))
            << tree.names(nodes).join(u'\n').toStdString();
        EXPECT_TRUE(metric.trend.startsWith(text(u"過去60秒: 記録なし").section(u':', 0, 0))) << metric.trend.toStdString();
    }
    // The CPU history of the passes above, lowest and highest.
    const auto [lowest, highest] = std::minmax_element(snapshot.cpuHistory.begin(), snapshot.cpuHistory.end());
    EXPECT_EQ(metrics[0].trend, TarvelLocalization(*defaults).localizedFormat(
                                    QStringLiteral("過去60秒: %@ から %@"),
                                    {ContentView::formatPercent(*lowest, true), ContentView::formatPercent(*highest, true)}));
}

TEST_F(ParentDashboardAccessibilityTest, NamesFollowTheDisplayLanguageAtOnce)
{
    showAt(1500);
    MonitorSettings::setDisplayLanguageText(*defaults, QStringLiteral("en"));
    test::settle();
    const test::AccessibleTree tree(*view);
    for (const test::AccessibleNode* n : tree.shown())
        EXPECT_FALSE(hasJapanese(n->node->text(QAccessible::Name))) << n->path.toStdString();
}

MonitorAPISnapshotResponse parentSnapshot()
{
    MonitorAPISnapshotResponse s;
    s.host = {QStringLiteral("studio-parent"), QStringLiteral("Debian GNU/Linux 12"),
              QStringLiteral("AMD Ryzen 9 7950X"), true, std::nullopt};
    s.metrics.cpuUsage = 0.28;
    s.metrics.cpuCount = 16;
    s.metrics.memoryUsedBytes = 8ull << 30;
    s.metrics.memoryTotalBytes = 32ull << 30;
    s.metrics.storageUsedBytes = 250'000'000'000;
    s.metrics.storageTotalBytes = 1'000'000'000'000;
    s.metrics.uploadBytesPerSecond = 125'000;
    s.metrics.downloadBytesPerSecond = 2'500'000;
    s.metrics.memoryPressure = MemoryPressureState::normal;
    s.metrics.available = true;
    MonitorAPIModel llama;
    llama.id = QStringLiteral("Ollama:llama3");
    llama.name = QStringLiteral("llama3");
    llama.runtime = QStringLiteral("Ollama");
    llama.sizeBytes = 4'700'000'000;
    s.aiModels = {llama};
    s.health = QStringLiteral("normal");
    s.refreshedAt = QDateTime(QDate(2026, 5, 1), QTime(9, 41, 0), Qt::UTC);
    return s;
}

std::vector<MonitorAPIEvent> parentEvents()
{
    std::vector<MonitorAPIEvent> events;
    for (const char* level : {"INFO", "WARN", "CRITICAL"}) {
        MonitorAPIEvent e;
        e.id = QUuid::createUuid();
        e.time = QStringLiteral("09:40:00");
        e.level = QString::fromLatin1(level);
        e.source = QStringLiteral("CPU");
        e.title = QStringLiteral("title %1").arg(e.level);
        e.detail = QStringLiteral("detail %1").arg(e.level);
        events.push_back(e);
    }
    return events;
}

// A child dashboard reading a parent stand-in on loopback.
class ChildDashboardAccessibilityTest : public test::LocalMonitorFixture {
protected:
    void SetUp() override
    {
        test::widgetApplication();
        LocalMonitorFixture::SetUp();
        network = std::make_unique<QNetworkAccessManager>();
        ChildMonitorRuntimeEnvironment env;
        env.defaults = defaults.get();
        env.dataLoader = MonitorAPIClient::networkLoader(*network);
        env.pollInterval = 60s;
        runtime = std::make_unique<ChildMonitorRuntime>(env);
        view = std::make_unique<ChildMonitorView>(*runtime, *defaults);
        parent.serve(parentSnapshot(), parentEvents(),
                     {{QStringLiteral("jan"), QStringLiteral("Jan"), true,
                       AdditionalAIApplicationDefinition::MonitoringSupport::presenceOnly, QStringLiteral("起動の有無のみ監視します。")}});
    }

    void TearDown() override
    {
        view.reset();
        runtime.reset();
        test::settle();
        network.reset();
    }

    static void settle() { ASSERT_TRUE(test::settle()); }

    void connect()
    {
        QLineEdit& field = view->connectionPanel().addressField();
        for (const QChar c : parent.address()) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&field, &press);
        }
        settle();
        view->connectionPanel().connectButton().click();
        ASSERT_TRUE(test::spinUntil([&] { return !runtime->isLoading() && !parent.requestLines().isEmpty(); }))
            << runtime->errorMessageText().toStdString();
        ASSERT_TRUE(runtime->snapshot().has_value()) << runtime->errorMessageText().toStdString();
        settle();
    }

    QApplication& application = test::widgetApplication();  // before the stand-in's listener
    test::ParentStandIn parent;
    std::unique_ptr<QNetworkAccessManager> network;
    std::unique_ptr<ChildMonitorRuntime> runtime;
    std::unique_ptr<ChildMonitorView> view;
};

TEST_F(ChildDashboardAccessibilityTest, EveryShownTextFigureAndControlReadsBeforeAndWithASnapshot)
{
    view->resize(1400, 1000);
    view->show();
    settle();
    {
        SCOPED_TRACE("no parent yet");
        const test::AccessibleTree tree(*view);
        EXPECT_TRUE(tree.faults.isEmpty()) << tree.faults.join(u'\n').toStdString() << "\n" << tree.listing().toStdString();
    }
    connect();
    for (const int width : {1400, 900}) {
        SCOPED_TRACE(width);
        view->resize(width, 1000);
        settle();
        const test::AccessibleTree tree(*view);
        EXPECT_TRUE(tree.faults.isEmpty()) << tree.faults.join(u'\n').toStdString() << "\n" << tree.listing().toStdString();
        expectKeyboardGoesRound(*view, tree);
    }
}

TEST_F(ChildDashboardAccessibilityTest, HostCardAndAddressFieldReadWhatTheyAre)
{
    view->resize(1400, 1000);
    view->show();
    settle();
    connect();
    const test::AccessibleTree tree(*view);
    const QStringList card = tree.names(nodesUnder(tree, view->hostCard()));
    for (const QString& value : {QStringLiteral("studio-parent"), QStringLiteral("Debian GNU/Linux 12"),
                                 QStringLiteral("AMD Ryzen 9 7950X")})
        EXPECT_TRUE(card.contains(value)) << value.toStdString() << "\n" << card.join(u'\n').toStdString();

    // Each metric tile: a group named by its title that reads the title, then the figure.
    for (const ChildMetric& metric : ChildMonitorView::metrics(parentSnapshot().metrics, TarvelLocalization(*defaults))) {
        SCOPED_TRACE(metric.title.toStdString());
        const auto nodes = tree.under(metric.title);
        ASSERT_FALSE(nodes.empty()) << tree.listing().toStdString();
        EXPECT_TRUE(inOrder(tree.names(nodes), {metric.title, metric.title, metric.value, metric.detail}))
            << tree.names(nodes).join(u'\n').toStdString();
    }

    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(&view->connectionPanel().addressField());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(QAccessible::Name), text(u"親機のIPアドレス"));
}

TEST_F(ChildDashboardAccessibilityTest, NamesFollowTheDisplayLanguageAtOnce)
{
    view->resize(1400, 1000);
    view->show();
    settle();
    connect();
    MonitorSettings::setDisplayLanguageText(*defaults, QStringLiteral("en"));
    settle();
    const test::AccessibleTree tree(*view);
    for (const test::AccessibleNode* n : tree.shown())
        EXPECT_FALSE(hasJapanese(n->node->text(QAccessible::Name))) << n->path.toStdString();
}

}  // namespace
}  // namespace tarvel
