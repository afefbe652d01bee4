/*
 * Feeds fixed snapshots, events and AI models to the dashboard's sections and checks the texts,
 * colours, arrangement and widgets that come out. Small builders make the input; static functions
 * such as ContentView::metrics turn it into display values, which are checked directly or handed
 * to a widget. Widgets are laid out at a chosen width before their geometry or arrangement is
 * read, because both depend on it. Tests that expect English switch the language before building
 * their texts. Several tests keep widget pointers across updates to prove that known rows and
 * cards are reused.
 */
#include "DashboardWidgetTestSupport.h"

#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/events/MonitorEvent.h"
#include "app/dashboards/parent/AIApplicationSection.h"
#include "app/dashboards/parent/AdditionalAIApplicationStatusCard.h"
#include "app/dashboards/parent/ContentView.h"
#include "app/dashboards/parent/EventRow.h"
#include "app/dashboards/parent/EventsPanel.h"
#include "app/dashboards/parent/FooterView.h"
#include "app/dashboards/parent/MemoryPressurePanel.h"
#include "app/dashboards/parent/Metric.h"
#include "app/dashboards/parent/MetricCard.h"
#include "app/dashboards/parent/MetricsGrid.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/parent/RunningModelStatusCard.h"
#include "app/dashboards/parent/SystemOverviewCard.h"
#include "tests/support/FakeSystem.h"

#include <QTimeZone>

namespace tarvel {
namespace {

// Stands in the expected texts wherever a figure is missing, and also where a byte count is zero.
const QString dash = QStringLiteral("\u2014");

// The figures are chosen so that the expected texts can be worked out by hand: 8 of 32 and 250 of
// 1000 both give 25%. Tests change single fields of the copy they get.
LocalMonitorSnapshot measuredSnapshot()
{
    LocalMonitorSnapshot s;
    s.hostName = QStringLiteral("studio");
    s.operatingSystem = QStringLiteral("Debian GNU/Linux 12");
    s.processorName = QStringLiteral("AMD Ryzen 7");
    // 42.5% is shown as "43%", so this value also pins down the rounding.
    s.cpuUsage = 0.425;
    s.cpuCount = 8;
    // Memory is counted in binary units, so 8 << 30 reads "8.00 GB". The ull suffix makes the
    // shift run in 64 bits, since the result does not fit in a 32-bit int.
    s.memoryUsedBytes = 8ull << 30;
    s.memoryTotalBytes = 32ull << 30;
    // Storage is counted in decimal units, unlike memory, so this reads "250.0 GB" and the total
    // "1.0 TB".
    s.storageUsedBytes = 250'000'000'000;
    s.storageTotalBytes = 1'000'000'000'000;
    // Rates are held in bytes but shown in bits: 125,000 × 8 is 1,000,000, shown as "1.0 Mbps",
    // and 100 × 8 gives "800 bps".
    s.downloadBytesPerSecond = 125'000;
    s.uploadBytesPerSecond = 100;
    // 86,400 seconds for a day plus 3,600 for an hour, shown as "1d 1h".
    s.uptime = 90'000;
    // Given in the system's own time zone, so the footer reads 13:05:09 wherever the test runs.
    s.refreshedAt = QDateTime(QDate(2026, 12, 17), QTime(13, 5, 9), QTimeZone::systemTimeZone());
    s.cpuHistory = {0.1, 0.425};
    s.memoryHistory = {0.25, 0.25};
    s.storageHistory = {0.25};
    // The last value matches the two rates above: 125,100 bytes × 8 is 1,000,800 bits, or 1.0008
    // megabits.
    s.networkHistory = {0.5, 1.0008};
    s.isAvailable = true;
    return s;
}

// Each call makes a new id, so two calls with equal texts are still two different events. A test
// that needs the same event twice must pass the same object again. The texts are read as UTF-8
// because most callers pass Japanese.
MonitorEvent event(EventLevel level, const char* title, const char* detail)
{
    MonitorEvent e;
    e.id = QUuid::createUuid();
    e.time = QStringLiteral("13:05:09");
    e.level = level;
    e.source = QStringLiteral("Memory");
    e.title = QString::fromUtf8(title);
    e.detail = QString::fromUtf8(detail);
    return e;
}

// Sets the names only. Usage, size and version keep their defaults unless a test fills them in,
// and the AI section test relies on that for its model without information.
RunningAIModel model(const char* id, const char* name, const char* runtime)
{
    RunningAIModel m;
    m.id = QString::fromUtf8(id);
    m.name = QString::fromUtf8(name);
    m.runtime = QString::fromUtf8(runtime);
    return m;
}

AdditionalAIApplicationStatus application(const char* id, const char* name, bool running)
{
    AdditionalAIApplicationStatus a;
    a.id = QString::fromUtf8(id);
    a.displayName = QString::fromUtf8(name);
    a.isRunning = running;
    return a;
}

// The empty class just gives these tests their suite name; what they share comes from the base.
class DashboardSections : public test::DashboardWidgetTest {};

// ---- Overview and metrics ----

TEST_F(DashboardSections, UnavailableSnapshotShowsDashesWithDetailsStillBuilt)
{
    LocalMonitorSnapshot s = measuredSnapshot();
    // Only the flag changes and the figures stay, so a reading that ignored it would show 25% or
    // 43% instead of a dash.
    s.isAvailable = false;
    setLanguage("en");

    const std::vector<Metric> metrics = ContentView::metrics(s, text());
    // The entries are indexed below, so a wrong count has to stop the test here. Their order is
    // processor, memory, storage, network.
    ASSERT_EQ(metrics.size(), 4u);
    EXPECT_EQ(metrics[0].value, dash);
    EXPECT_EQ(metrics[0].detail, QStringLiteral("Cores: 8"));
    EXPECT_EQ(metrics[1].value, dash);
    EXPECT_EQ(metrics[1].detail, QStringLiteral("8.00 GB / 32.00 GB"));
    EXPECT_EQ(metrics[2].value, dash);
    EXPECT_EQ(metrics[2].detail, QStringLiteral("250.0 GB / 1.0 TB"));
    // The network entry keeps its arrows, and only the numbers behind them become dashes.
    EXPECT_EQ(metrics[3].value, QStringLiteral("↑ ") + dash);
    EXPECT_EQ(metrics[3].detail, QStringLiteral("↓ ") + dash);

    SystemOverviewCard card(text());
    card.setValues(s.hostName, s);
    layOut(card, 900);
    EXPECT_EQ(card.statusText(), QStringLiteral("Waiting"));
    const QList<SystemOverviewCard::Stat> stats = card.shownStats();
    ASSERT_EQ(stats.size(), 5);
    EXPECT_EQ(stats[0].value, dash);
    EXPECT_EQ(stats[0].detail, QStringLiteral("Logical cores: 8"));
    EXPECT_EQ(stats[1].value, dash);
    EXPECT_EQ(stats[1].detail, QStringLiteral("32.00 GB"));
    EXPECT_EQ(stats[2].value, dash);
    EXPECT_EQ(stats[3].value, dash);
    // The fifth stat does not wait for a measurement: it reads 2 with the unit s even while the
    // other four show dashes.
    EXPECT_EQ(stats[4].value, QStringLiteral("2"));
    EXPECT_EQ(stats[4].unit, QStringLiteral("s"));

    MetricsGrid grid(metrics, text());
    layOut(grid, 1000);
    ASSERT_EQ(grid.cards().size(), 4);
    EXPECT_EQ(grid.cards()[1]->valueText(), dash);
    EXPECT_EQ(grid.cards()[1]->detailText(), QStringLiteral("8.00 GB / 32.00 GB"));
}

// Checks the same fields with a usable snapshot, then again with totals of zero. The metrics are
// plain values taken from the snapshot at the time of the call, so they are computed again after
// the totals change.
TEST_F(DashboardSections, MeasuredFiguresAndZeroTotals)
{
    LocalMonitorSnapshot s = measuredSnapshot();
    std::vector<Metric> metrics = ContentView::metrics(s, text());
    EXPECT_EQ(metrics[0].value, QStringLiteral("43%"));
    EXPECT_EQ(metrics[1].value, QStringLiteral("25%"));
    EXPECT_EQ(metrics[2].value, QStringLiteral("25%"));
    EXPECT_EQ(metrics[3].value, QStringLiteral("↑ 800 bps"));
    EXPECT_EQ(metrics[3].detail, QStringLiteral("↓ 1.0 Mbps"));
    EXPECT_EQ(metrics[3].values, s.networkHistory);
    EXPECT_EQ(metrics[2].tint, MonitorPalette::rgb(0.40, 0.80, 0.65));

    // A total of 0 is a ratio of 0, not a division fault.
    s.memoryTotalBytes = 0;
    s.storageTotalBytes = 0;
    metrics = ContentView::metrics(s, text());
    EXPECT_EQ(metrics[1].value, QStringLiteral("0%"));
    // The amount in use is still known and shown; only the missing total turns into a dash.
    EXPECT_EQ(metrics[1].detail, QStringLiteral("8.00 GB / ") + dash);
    EXPECT_EQ(metrics[2].value, QStringLiteral("0%"));
    const QList<SystemOverviewCard::Stat> stats = SystemOverviewCard::stats(s, text());
    EXPECT_EQ(stats[1].value, QStringLiteral("0%"));
    EXPECT_EQ(stats[2].value, QStringLiteral("0%"));
    EXPECT_EQ(stats[3].value, QStringLiteral("1d 1h"));

    SystemOverviewCard card(text());
    card.setValues(QStringLiteral("studio"), s);
    layOut(card, 900);
    EXPECT_EQ(card.statusText(), QStringLiteral("監視中"));
    EXPECT_TRUE(card.showsWideHeader());
    // The same card is laid out again, so the header must follow the width each time rather than
    // keep its first choice.
    layOut(card, 420);
    EXPECT_FALSE(card.showsWideHeader());
}

// ---- Events and footer ----

TEST_F(DashboardSections, StoredJapaneseEventTextsAreShownInEnglish)
{
    setLanguage("en");
    // The stored texts are Japanese and are translated when shown. A detail can hold several parts
    // joined by " / ", so in the third event "CPU 97%" stays as it is while the storage part
    // changes. A title that is already English passes through untouched.
    const std::vector<MonitorEvent> events = {
        event(EventLevel::warning, "メモリープレッシャーが黄色になりました",
              "メモリープレッシャー: イエロー（注意） / スワップ使用量: 1.00 GB"),
        event(EventLevel::info, "Ollamaが起動しました", "Ollamaの起動を検出"),
        event(EventLevel::critical, "Already English", "CPU 97% / ストレージ 40%"),
    };
    EventsPanel panel(events, text());
    layOut(panel, 320);
    const QList<EventRow*> rows = panel.rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->titleText(), QStringLiteral("Memory pressure turned yellow"));
    EXPECT_EQ(rows[0]->detailText(), QStringLiteral("Memory pressure: yellow (caution) / Swap used: 1.00 GB"));
    EXPECT_EQ(rows[1]->titleText(), QStringLiteral("Ollama launched"));
    EXPECT_EQ(rows[1]->detailText(), QStringLiteral("Ollama launch detected"));
    EXPECT_EQ(rows[2]->titleText(), QStringLiteral("Already English"));
    EXPECT_EQ(rows[2]->detailText(), QStringLiteral("CPU 97% / Storage 40%"));
    // The spoken name joins time, level word, title and detail, using the translated texts. The
    // event's source is not part of it.
    EXPECT_EQ(rows[1]->accessibleName(), QStringLiteral("13:05:09, INFO, Ollama launched, Ollama launch detected"));

    // The same events in Japanese, after the language changes back.
    setLanguage("ja");
    // The rows are asked for again afterwards, so the check holds whether the panel keeps its rows
    // or makes new ones. Japanese can come back because the event still holds its stored text.
    panel.retranslate();
    EXPECT_EQ(panel.rows()[1]->titleText(), QStringLiteral("Ollamaが起動しました"));
}

// A row belongs to its event's id, not to its position. When a new event is put in front, the
// known one moves from index 0 to 1 and must bring the same widget along.
TEST_F(DashboardSections, EventListKeepsRowsOfKnownEventsAndFollowsTheOrder)
{
    const MonitorEvent first = event(EventLevel::info, "監視記録を開始", "CPU・メモリ・ストレージ・通信の記録を開始");
    const MonitorEvent second = event(EventLevel::warning, "スワップ使用を検出", "現在のスワップ使用量: 0 B");
    EventsPanel panel({first}, text());
    // value(0) gives a null pointer for an empty list instead of failing, and the comparison below
    // would then report it.
    EventRow* firstRow = panel.rows().value(0);
    panel.setEvents({second, first});
    ASSERT_EQ(panel.rows().size(), 2);
    EXPECT_EQ(panel.rows()[1], firstRow);
    EXPECT_EQ(panel.rows()[0]->event().id, second.id);
    // An empty list has to remove the rows of the earlier events as well.
    panel.setEvents({});
    EXPECT_TRUE(panel.rows().isEmpty());

    const struct {
        EventLevel level;
        const char* word;
        QColor color;
    } levels[] = {
        {EventLevel::info, "INFO", MonitorPalette::normal()},
        {EventLevel::warning, "WARN", MonitorPalette::warning()},
        {EventLevel::critical, "CRITICAL", MonitorPalette::critical()},
    };
    for (const auto& l : levels) {
        EXPECT_EQ(EventRow::presentation(l.level).word, QString::fromLatin1(l.word));
        EXPECT_EQ(EventRow::presentation(l.level).color, l.color);
    }
}

TEST_F(DashboardSections, FooterNamesTheMachineAndTheMeasurementState)
{
    setLanguage("en");
    FooterView footer(text());
    const QString address = text().localized(QStringLiteral("このMac（ローカル）"));
    // The placeholder is a snapshot from before any measurement, so the footer has to say that it
    // is waiting.
    footer.setValues(address, LocalMonitorSnapshot::placeholder(test::FakeHostInfo(), text(), QDateTime::currentDateTimeUtc()));
    layOut(footer, 900);
    EXPECT_EQ(footer.statusText(), QStringLiteral("Waiting for data"));

    // The same footer takes the real snapshot, which shows that the waiting state is replaced and
    // not fixed when the footer is built.
    footer.setValues(address, measuredSnapshot());
    const QList<FooterView::Cell> cells = footer.shownCells();
    ASSERT_EQ(cells.size(), 5);
    EXPECT_EQ(cells[0].value, QStringLiteral("studio"));
    EXPECT_EQ(cells[2].label, QStringLiteral("Connected to"));
    EXPECT_EQ(cells[2].value, address);
    EXPECT_EQ(cells[3].value, QStringLiteral("13:05:09"));
    EXPECT_EQ(cells[4].value, QStringLiteral("Local Metrics 0.1"));
    EXPECT_EQ(footer.statusText(), QStringLiteral("Local measurement"));
}

// ---- AI section ----

TEST_F(DashboardSections, AISectionShowsApplicationsModelsIdleAndUnavailableRows)
{
    setLanguage("en");
    RunningAIModel claude = model("app:Claude", "Claude", "Claude");
    claude.applicationVersion = QStringLiteral("1.2");
    // Usage is a fraction that may pass 1, so this reads "CPU: 150%" and must not be capped at
    // 100%.
    claude.cpuUsage = 1.5;
    claude.memoryBytes = 512ull << 20;
    RunningAIModel llama = model("Ollama:llama3:8b", "llama3:8b", "Ollama");
    llama.sizeBytes = 5'400'000'000;
    // The context length and the processor text are set here, yet the card's expected texts below
    // contain neither.
    llama.contextLength = 8192;
    llama.processor = QStringLiteral("100% GPU");
    llama.cpuUsage = 0.05;
    llama.memoryBytes = 300ull << 20;
    // Zero and unset are told apart. This model has explicit zeros and gets lines reading "0%" or
    // a dash, while the next one has no figures and its card leaves those lines out.
    RunningAIModel idle = model("Ollama:idle", "No model loaded", "Ollama");
    idle.sizeBytes = 0;
    idle.cpuUsage = 0.0;
    idle.memoryBytes = 0;
    const RunningAIModel unavailable = model("Ollama:unavailable-model", "Model info unavailable", "Ollama");
    // Only running applications get a card, so the second entry must be missing from the ids
    // below.
    const std::vector<AdditionalAIApplicationStatus> catalog = {
        application("perplexity", "Perplexity", true),
        application("lmstudio", "LM Studio", false),
        application("jan", "Jan", true),
    };

    // Models come first in the order given, then the running applications in catalog order. The
    // prefixes "supported:" and "additional:" keep the two groups' ids apart, and a model's own id
    // may contain colons itself.
    const QList<RunningAIApplicationCard> cards =
        AIApplicationSection::runningAIApplicationCards({claude, llama, idle, unavailable}, catalog);
    QStringList ids;
    for (const auto& card : cards)
        ids << card.id();
    EXPECT_EQ(ids, (QStringList{"supported:app:Claude", "supported:Ollama:llama3:8b", "supported:Ollama:idle",
                                "supported:Ollama:unavailable-model", "additional:perplexity", "additional:jan"}));

    AIApplicationSection section(text());
    section.setValues(MemoryPressurePanel::values(measuredSnapshot()), cards);
    layOut(section, 1000);
    EXPECT_EQ(section.arrangement(), AIApplicationSection::Arrangement::panelAndGrid);
    const QList<QWidget*> views = section.cardViews();
    ASSERT_EQ(views.size(), 6);
    // The cast is not checked at run time, so it relies on each card view being an
    // AIApplicationStatusPanel. The size check above keeps the index in range.
    const auto shown = [&](int i) { return static_cast<AIApplicationStatusPanel*>(views[i])->shownTexts(); };
    EXPECT_EQ(shown(0), (QStringList{"Base: Claude", "Claude (1.2)", "Running", "CPU: 150%", "Memory: 512.00 MB",
                                     "Version: 1.2"}));
    EXPECT_EQ(shown(1), (QStringList{"Base: Ollama", "llama3:8b", "Running", "Loaded size: 5.4 GB", "CPU: 5%",
                                     "Memory: 300.00 MB"}));
    // Zero bytes read "—" through the dashboard's byte formatters.
    EXPECT_EQ(shown(2), (QStringList{"Base: Ollama", "No model loaded", "Running", "Loaded size: " + dash, "CPU: 0%",
                                     "Memory: " + dash}));
    EXPECT_EQ(shown(3), (QStringList{"Base: Ollama", "Model info unavailable", "Running"}));
    // Additional applications are listed without measurements, so these lines say "not supported"
    // rather than showing a dash, which would read as a missing figure.
    EXPECT_EQ(shown(4), (QStringList{"Base: Perplexity", "Perplexity", "Running", "CPU: not supported",
                                     "Memory: not supported", "Monitoring: not supported"}));
    EXPECT_EQ(views[5]->accessibleName(), QStringLiteral("Jan, Running, Monitoring not supported"));
    // Cards of one row share its height.
    EXPECT_EQ(views[0]->height(), views[1]->height());
    EXPECT_EQ(views[0]->width(), views[1]->width());

    // New figures for the same cards update them in place.
    QWidget* before = views[1];
    // The cards are built again from the changed model, but the id is the same, so the widget must
    // stay. Index 4 is the CPU line, after base, name, state and loaded size.
    llama.cpuUsage = 0.25;
    section.setValues(MemoryPressurePanel::values(measuredSnapshot()),
                      AIApplicationSection::runningAIApplicationCards({claude, llama, idle, unavailable}, catalog));
    EXPECT_EQ(section.cardViews()[1], before);
    EXPECT_EQ(static_cast<AIApplicationStatusPanel*>(before)->shownTexts()[4], QStringLiteral("CPU: 25%"));
}

// Cards are matched by pointer across updates: one that is rebuilt would show the right text and
// still fail here. The list first shrinks in the middle and then grows in the middle, so the cards
// behind the change have to move without being replaced.
TEST_F(DashboardSections, AnApplicationThatStartsOrStopsChangesOnlyItsOwnCard)
{
    setLanguage("en");
    const MemoryPressurePanel::Values pressure = MemoryPressurePanel::values(measuredSnapshot());
    // The model is the same in each call, so only the applications differ between two updates.
    const auto cards = [](std::vector<AdditionalAIApplicationStatus> running) {
        return AIApplicationSection::runningAIApplicationCards({model("Ollama:llama3:8b", "llama3:8b", "Ollama")},
                                                               running);
    };
    AIApplicationSection section(text());
    section.setValues(pressure, cards({application("perplexity", "Perplexity", true), application("jan", "Jan", true)}));
    layOut(section, 1000);
    // Holds the model's card, Perplexity's and Jan's, in that order. The pointers are only
    // compared later and never followed, since Perplexity's card goes away.
    const QList<QWidget*> before = section.cardViews();
    ASSERT_EQ(before.size(), 3);
    QWidget* const panel = section.memoryPressurePanel();

    // Compares neighbours in reading order: on one row the next card must lie further right,
    // otherwise it must be on a lower row. The later card of each pair must also be visible, which
    // catches a new card that was added but not shown.
    const auto onScreenInOrder = [](const QList<QWidget*>& views) {
        for (qsizetype i = 1; i < views.size(); ++i) {
            const QWidget* a = views[i - 1];
            const QWidget* b = views[i];
            if (!b->isVisible() || (a->y() == b->y() ? a->x() >= b->x() : a->y() > b->y()))
                return false;
        }
        return true;
    };

    // Perplexity stops.
    section.setValues(pressure, cards({application("jan", "Jan", true)}));
    layOut(section, 1000);
    QList<QWidget*> after = section.cardViews();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0], before[0]) << "the model's card was made again";
    EXPECT_EQ(after[1], before[2]) << "Jan's card was made again";
    // Counts the panels still in the widget tree, so a stopped application's card that was merely
    // hidden would be found as well.
    EXPECT_EQ(section.findChildren<AIApplicationStatusPanel*>().size(), 2) << "the stopped application's card stays";
    EXPECT_TRUE(onScreenInOrder(after));

    // LM Studio starts, listed before Jan.
    section.setValues(pressure, cards({application("lmstudio", "LM Studio", true), application("jan", "Jan", true)}));
    layOut(section, 1000);
    after = section.cardViews();
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after[0], before[0]) << "the model's card was made again";
    // A card's object name is its id, which identifies the new card without reading its texts.
    EXPECT_EQ(after[1]->objectName(), QStringLiteral("additional:lmstudio"));
    EXPECT_EQ(after[2], before[2]) << "Jan's card was made again";
    EXPECT_TRUE(onScreenInOrder(after));
    EXPECT_EQ(section.memoryPressurePanel(), panel);
}

// Goes through three arrangements with one section: no cards, one card beside the pressure panel,
// and one card below it. Using the same section shows that each state can be reached from the one
// before.
TEST_F(DashboardSections, AISectionArrangementFollowsTheCardCountAndWidth)
{
    AIApplicationSection section(text());
    const MemoryPressurePanel::Values pressure = MemoryPressurePanel::values(measuredSnapshot());

    section.setValues(pressure, {});
    layOut(section, 800);
    ASSERT_NE(section.emptyNote(), nullptr);
    // isHidden() tells whether the note itself was hidden, whatever the state of its parents.
    EXPECT_FALSE(section.emptyNote()->isHidden());
    EXPECT_FALSE(section.memoryPressurePanel()->expandsVertically());

    const QList<RunningAIApplicationCard> one =
        AIApplicationSection::runningAIApplicationCards({}, {application("jan", "Jan", true)});
    section.setValues(pressure, one);
    layOut(section, 616);
    EXPECT_EQ(section.arrangement(), AIApplicationSection::Arrangement::oneCard);
    EXPECT_TRUE(section.memoryPressurePanel()->expandsVertically());
    QWidget* card = section.cardViews().value(0);
    ASSERT_NE(card, nullptr);
    // At 616 the card gets 300, which leaves 316 for the panel and the gap.
    EXPECT_EQ(card->width(), 300);
    // Side by side, the two share their top and height, for which the panel has to be allowed to
    // grow vertically.
    EXPECT_EQ(card->height(), section.memoryPressurePanel()->height());
    EXPECT_EQ(card->y(), section.memoryPressurePanel()->y());

    // Only 16 less than before, and the card drops below the panel, takes the full 600, and the
    // panel returns to its own height.
    layOut(section, 600);
    EXPECT_FALSE(section.memoryPressurePanel()->expandsVertically());
    card = section.cardViews().value(0);
    EXPECT_EQ(card->width(), 600);
    EXPECT_GT(card->y(), section.memoryPressurePanel()->y());
}

TEST_F(DashboardSections, MemoryPressurePanelStates)
{
    setLanguage("en");
    // The last row pairs a critical state with unavailable data. The symbol still follows the
    // state, but the colour, the description and the memory text must all give way, so that old
    // figures do not raise an alarm.
    const struct {
        MemoryPressureState pressure;
        bool available;
        QColor color;
        const char* symbol;
        const char* description;
        const char* memory;
    } cases[] = {
        {MemoryPressureState::normal, true, MonitorPalette::normal(), "checkmark.circle.fill", "Low risk of stopping.",
         "8.00 GB / 32.00 GB"},
        {MemoryPressureState::warning, true, MonitorPalette::warning(), "exclamationmark.triangle.fill",
         "Apps and AI may slow down.", "8.00 GB / 32.00 GB"},
        {MemoryPressureState::critical, true, MonitorPalette::critical(), "xmark.octagon.fill", "Apps and AI may stop.",
         "8.00 GB / 32.00 GB"},
        {MemoryPressureState::critical, false, MonitorPalette::secondaryText(), "xmark.octagon.fill",
         "Checking memory pressure.", "\u2014"},
    };
    for (const auto& c : cases) {
        // Swap is 0 in each case. The memory figures are passed even when the data is unavailable,
        // so the dash expected there has to come from the flag.
        const MemoryPressurePanel::Values values{c.pressure, 8ull << 30, 32ull << 30, 0, c.available};
        const MemoryPressurePanel::Presentation shown = MemoryPressurePanel::presentation(values, text());
        EXPECT_EQ(shown.color, c.color) << c.description;
        EXPECT_EQ(shown.symbol, QString::fromLatin1(c.symbol)) << c.description;
        EXPECT_EQ(shown.description, QString::fromUtf8(c.description));
        EXPECT_EQ(shown.memoryText, QString::fromUtf8(c.memory)) << c.description;
        EXPECT_EQ(shown.swapText, c.available ? dash : dash);  // zero swap reads "—" too
    }

    // A swap of 1 << 30 bytes reads "1.00 GB", in contrast to the zero above. The spoken name is
    // one run of sentences built from the description and both figures, so it changes with either
    // of them.
    MemoryPressurePanel panel({MemoryPressureState::normal, 8ull << 30, 32ull << 30, 1ull << 30, true}, false, text());
    EXPECT_EQ(panel.accessibleName(),
              QStringLiteral("Memory pressure. Low risk of stopping. Memory used 8.00 GB / 32.00 GB. Swap used 1.00 GB"));
    layOut(panel, 900);
    EXPECT_TRUE(panel.showsWideArrangement());
    // Laid out again at 360, the same panel has to leave the wide arrangement it took at 900.
    layOut(panel, 360);
    EXPECT_FALSE(panel.showsWideArrangement());
}

}  // namespace
}  // namespace tarvel
