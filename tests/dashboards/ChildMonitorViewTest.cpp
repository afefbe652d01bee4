#include "app/dashboards/child/ChildMonitorView.h"

#include "app/core/MonitorSettings.h"
#include "app/dashboards/parent/AdditionalAIApplicationCards.h"
#include "app/dashboards/child/ChildButtonStyles.h"
#include "app/dashboards/child/ChildConnectionPanel.h"
#include "app/dashboards/child/ChildDashboardHeader.h"
#include "app/dashboards/child/ChildEventsPanel.h"
#include "app/dashboards/child/ChildFontWarming.h"
#include "app/dashboards/child/ChildShadowWarming.h"
#include "app/dashboards/kit/EmbossedSurface.h"
#include "app/dashboards/kit/EmbossedSurfaceWidget.h"
#include "app/dashboards/kit/EmbossedShadowEffect.h"
#include "app/dashboards/child/ChildFooterGrid.h"
#include "app/dashboards/child/ChildFooterValue.h"
#include "app/dashboards/child/ChildHostCard.h"
#include "app/dashboards/child/ChildHostStatus.h"
#include "app/dashboards/child/ChildInfoChip.h"
#include "app/dashboards/child/ChildMachineListPanel.h"
#include "app/dashboards/child/ChildModelsPanel.h"
#include "app/dashboards/child/ChildPlaceholder.h"
#include "app/dashboards/kit/DashboardLabel.h"
#include "app/dashboards/kit/EmbossedIconButtonStyle.h"
#include "app/dashboards/parent/MemoryPressurePanel.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/link/ChildMonitorRuntime.h"
#include "tests/dashboards/DashboardWidgetTestSupport.h"
#include "tests/dashboards/ParentStandIn.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTimeZone>
#include <QVariantAnimation>

#include <limits>

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// The figures are picked so that the expected texts can be worked out by hand: 0.424 reads 42%, 8
// of 32 GiB reads 25%, and 250 of 1000 decimal gigabytes also reads 25%. Tests that need another
// state change a copy of this snapshot before serving it.
MonitorAPISnapshotResponse parentSnapshot()
{
    MonitorAPISnapshotResponse s;
    s.host = {QStringLiteral("studio-parent"), QStringLiteral("Debian GNU/Linux 12"),
              QStringLiteral("AMD Ryzen 9 7950X"), true, std::nullopt};
    s.metrics.cpuUsage = 0.424;
    s.metrics.cpuCount = 16;
    s.metrics.memoryUsedBytes = 8ull << 30;
    s.metrics.memoryTotalBytes = 32ull << 30;
    // Storage is given in powers of ten and memory in powers of two, because the view formats them
    // differently: this reads "250.0 GB", while 8ull << 30 bytes of memory reads "8.00 GB".
    s.metrics.storageUsedBytes = 250'000'000'000;
    s.metrics.storageTotalBytes = 1'000'000'000'000;
    s.metrics.uploadBytesPerSecond = 125'000;      // 1 Mbps
    s.metrics.downloadBytesPerSecond = 2'500'000;  // 20 Mbps
    s.metrics.swapUsedBytes = 1ull << 30;
    s.metrics.memoryPressure = MemoryPressureState::warning;
    s.metrics.available = true;
    MonitorAPIModel claude;
    claude.id = QStringLiteral("app:Claude");
    claude.name = QStringLiteral("Claude");
    claude.runtime = QStringLiteral("Desktop");
    claude.applicationVersion = QStringLiteral("1.2");
    claude.cpuUsage = 0.05;
    claude.memoryBytes = 512ull << 20;
    MonitorAPIModel llama;
    llama.id = QStringLiteral("Ollama:llama3");
    llama.name = QStringLiteral("llama3");
    llama.runtime = QStringLiteral("Ollama");
    llama.sizeBytes = 4'700'000'000;
    MonitorAPIModel bare;
    bare.id = QStringLiteral("Ollama:idle");
    bare.name = QStringLiteral("idle");
    bare.runtime = QStringLiteral("Ollama");
    // The three models cover the three forms of a row: version, CPU and memory; a size only; and
    // no figures at all. Tests address the rows by index, so this order must stay.
    s.aiModels = {claude, llama, bare};
    s.health = QStringLiteral("normal");
    s.refreshedAt = QDateTime(QDate(2026, 5, 1), QTime(9, 41, 0), Qt::UTC);
    return s;
}

// Builds an event whose random id is its identity. The time cannot serve for that, because the
// minute wraps at 60: indexes 5 and 65 both give "09:05:00". The detail carries the full index, so
// it tells apart events that share a title.
MonitorAPIEvent event(const QString& level, const QString& title, int index = 0)
{
    MonitorAPIEvent e;
    e.id = QUuid::createUuid();
    e.time = QStringLiteral("09:%1:00").arg(index % 60, 2, 10, QLatin1Char('0'));
    e.level = level;
    e.source = QStringLiteral("メモリ");
    e.title = title;
    e.detail = QStringLiteral("detail %1").arg(index);
    return e;
}

// The display name is just the id in upper case, so "jan" becomes "JAN". What matters to the tests
// is the running flag, which decides whether the application gets a card.
AdditionalAIApplicationStatus application(const QString& id, bool running)
{
    return {id, id.toUpper(), running, AdditionalAIApplicationDefinition::MonitoringSupport::presenceOnly,
            QStringLiteral("起動の有無のみ監視します。")};
}

// How many widgets were put into another while `work` ran: each one built for the view is.
template <typename Work>
int widgetsAddedWhile(Work work)
{
    // Installed on the application object, the filter sees the events of all objects in the main
    // thread, so a widget is counted wherever in the tree it is added. Moving an existing widget
    // to another parent counts too.
    struct Counter : QObject {
        int added = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // ChildAdded can arrive while the child is still being constructed, so its concrete
            // class is not known yet. isWidgetType() may already be asked at that point, a
            // qobject_cast to a subclass may not.
            if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType())
                ++added;
            // Returning false passes the event on, so counting does not change how the view
            // behaves.
            return false;
        }
    } counter;
    qApp->installEventFilter(&counter);
    // An ASSERT that fails inside the work returns only from that lambda, so the filter is still
    // removed before the counter goes out of scope.
    work();
    qApp->removeEventFilter(&counter);
    return counter.added;
}

// Draws nothing and notes the font of each text drawn on it.
class FontRecorder : public QPaintDevice {
public:
    explicit FontRecorder(QSize size) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const QList<QFont>& fonts() const { return m_engine.fonts; }

protected:
    // QPainter and QWidget::render ask the device for these figures, so they have to agree with
    // each other. At 96 dots per inch a pixel is 25.4/96 mm, written as 254/960 to stay in
    // integers: a width of 1400 pixels gives 370 mm.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return std::numeric_limits<int>::max();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt reads this metric as the pixel ratio multiplied by a fixed scale, so a ratio of 1
            // is the scale itself. The 0 at the end of the function would make the fractional
            // ratio zero.
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    struct Engine : QPaintEngine {
        // Claiming all features makes QPainter pass each operation on as it is. For a feature the
        // engine lacks, the painter would emulate the operation by other means, and text might
        // then not arrive as text.
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        // State changes can be ignored, because each text item brings its own font with it.
        void updateState(const QPaintEngineState&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override
        {
            // Each distinct font is kept once, in the order first met, so the size of the list
            // counts different fonts and not drawn texts.
            if (!fonts.contains(item.font()))
                fonts.append(item.font());
        }
        Type type() const override { return User; }
        QList<QFont> fonts;
    };
    // paintEngine() is const in the base class but must hand out a pointer to a non-const engine,
    // hence mutable.
    mutable Engine m_engine;
    QSize m_size;
};

// A child dashboard over a real child runtime that talks to a parent stand-in on loopback.
class ChildMonitorViewTest : public test::DashboardWidgetTest {
protected:
    // Builds from the bottom up: the base class provides the settings store, the loader works on
    // the network manager, the runtime takes both, and the view takes the runtime. Each object is
    // used by the next one, so the order cannot be changed.
    void SetUp() override
    {
        DashboardWidgetTest::SetUp();
        network = std::make_unique<QNetworkAccessManager>();
        ChildMonitorRuntimeEnvironment env;
        env.defaults = defaults.get();
        env.dataLoader = MonitorAPIClient::networkLoader(*network);
        env.pollInterval = 60s;  // one poll per connect: the tests decide when data changes
        runtime = std::make_unique<ChildMonitorRuntime>(env);
        view = std::make_unique<ChildMonitorView>(*runtime, *defaults);
    }

    void TearDown() override
    {
        view.reset();
        runtime.reset();
        // A disconnect's release request runs on after the runtime; it ends once the stand-in
        // parent has gone, and only then may the network it uses go.
        test::spinUntil([this] { return network->findChildren<QNetworkReply*>().isEmpty(); });
        network.reset();
    }

    // Also resizes a view that is already shown, which is how tests switch between the
    // arrangements. It settles so that the new layout is in place before geometry is read.
    void showAt(int width, int height = 1000)
    {
        view->resize(width, height);
        view->show();
        settle();
    }

    static void settle() { test::settle(); }

    // Types text into the address field as a user does, key by key.
    void type(const QString& text)
    {
        QLineEdit& field = view->connectionPanel().addressField();
        for (const QChar c : text) {
            // The field takes the character from the event's text, so the key code need not match
            // it. The event goes straight to the field, which therefore needs no focus. Nothing is
            // cleared first: typing "1" after three spaces leaves "   1".
            QKeyEvent press(QEvent::KeyPress, c == u' ' ? Qt::Key_Space : Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&field, &press);
        }
        settle();
    }

    // Expects a shown view with an empty address field, since typing adds to what is there. An
    // ASSERT in here ends only this helper and not the test, so callers check the resulting state
    // themselves.
    void connectTo(test::ParentStandIn& parent)
    {
        type(parent.address());
        view->connectionPanel().connectButton().click();
        // Both halves are needed. Just after the click the runtime may not be loading yet, which
        // alone would look finished; a request line proves that the parent was really asked. A
        // parent that never answers would keep this waiting, so tests with a quiet parent click
        // connect themselves.
        ASSERT_TRUE(test::spinUntil([&] { return !runtime->isLoading() && !parent.requestLines().isEmpty(); }));
        settle();
    }

    // The Japanese source text is the lookup key. Expected texts are looked up in the language the
    // settings hold at the time of the call, so a test that changes the language must do so before
    // it asks for one.
    QString key(const char16_t* text) const { return windowKey(QString::fromUtf16(text)); }
    QString windowKey(const QString& text) const
    {
        return TarvelLocalization::localized(text, TarvelLocalization(*defaults).language());
    }
    // The parameter hides the base class's text() method, so this-> is needed to reach it.
    QString lookedUp(const char16_t* text) const { return this->text().localized(QString::fromUtf16(text)); }

    // Declared in the order they depend on each other, so that destruction in reverse order also
    // takes the view before the runtime and the runtime before the network.
    std::unique_ptr<QNetworkAccessManager> network;
    std::unique_ptr<ChildMonitorRuntime> runtime;
    std::unique_ptr<ChildMonitorView> view;
};

TEST(ChildMonitorViewArrangement, WideFromTwelveHundred)
{
    // The width is a double, and 1199.9 checks that a fraction below 1200 is not rounded up into
    // the wide arrangement.
    const struct {
        double width;
        ChildMonitorView::Arrangement expected;
    } cases[] = {
        {1600, ChildMonitorView::Arrangement::wide},    {1200, ChildMonitorView::Arrangement::wide},
        {1199.9, ChildMonitorView::Arrangement::compact}, {1199, ChildMonitorView::Arrangement::compact},
        {0, ChildMonitorView::Arrangement::compact},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChildMonitorView::arrangementFor(c.width), c.expected) << c.width;
}

TEST_F(ChildMonitorViewTest, ResizingSwitchesArrangementAndOpensEventsOnlyInWide)
{
    showAt(1200);
    EXPECT_EQ(view->arrangement(), ChildMonitorView::Arrangement::wide);
    EXPECT_TRUE(view->isEventsExpanded());
    EXPECT_TRUE(view->showsMachineList());

    // One pixel less crosses the threshold. Events had been opened by the arrangement and not by a
    // click, and leaving wide closes them again.
    view->resize(1199, 1000);
    settle();
    EXPECT_EQ(view->arrangement(), ChildMonitorView::Arrangement::compact);
    EXPECT_FALSE(view->isEventsExpanded());
    EXPECT_FALSE(view->showsMachineList());

    // Returning to wide opens the events without a click, so the expanded state follows the
    // arrangement each time the threshold is crossed.
    view->resize(1400, 1000);
    settle();
    EXPECT_TRUE(view->isEventsExpanded());
}

TEST_F(ChildMonitorViewTest, WithNoParentTheHiddenMachineRowCastsNoShadow)
{
    showAt(1400);
    ASSERT_TRUE(view->showsMachineList());
    ASSERT_FALSE(view->machineListPanel().showsRow());
    // The row exists even while no parent is connected; it is only hidden. The panel does not
    // offer it in this state, so it is looked up in the widget tree.
    auto* row = view->findChild<ChildMachineRow*>();
    ASSERT_NE(row, nullptr);
    const auto shown = [&] {
        QImage image(view->size(), QImage::Format_RGB32);
        view->render(&image);
        return image;
    };
    // Across the top right corner of the list's panel, where a shadow would fall on the window
    // beside the opaque panel, and far away: the window looks the same.
    row->setGeometry(row->parentWidget()->width() - 40, -30, 100, 78);
    // With a width of 100 placed 40 before the right edge, the row reaches 60 pixels past its
    // parent on the right and 30 above it. A shadow cast from there would fall outside the panel,
    // where nothing opaque covers it.
    const QImage acrossTheCorner = shown();
    // The picture with the row far outside the window is the reference. No differing pixel means
    // that the hidden row added nothing to the first picture.
    row->move(-5000, -5000);
    EXPECT_EQ(test::differingPixels(acrossTheCorner, shown()), 0);
}

TEST_F(ChildMonitorViewTest, CompactColumnIsAtMostNineHundredAndCentred)
{
    // 1190 is below the wide threshold but well above 900, so the compact column reaches its limit
    // and has space left on both sides.
    showAt(1190, 900);
    QWidget& header = view->header();
    const QRect box(header.mapTo(view.get(), QPoint(0, 0)), header.size());
    // 900 including the padding of 14 on each side.
    EXPECT_EQ(box.width(), 900 - 28);
    // The header's left edge minus the padding of 14 is the column's edge: (1190 - 900) / 2 = 145
    // from the left. One pixel is allowed for rounding.
    EXPECT_NEAR(box.left() - 14, (1190 - 900) / 2, 1);
}

TEST_F(ChildMonitorViewTest, WithoutSnapshotShowsPlaceholderAndNoCards)
{
    // One width for each arrangement, since both must show the same empty state.
    for (const int width : {1400, 800}) {
        SCOPED_TRACE(width);
        showAt(width);
        EXPECT_TRUE(view->showsPlaceholder());
        EXPECT_FALSE(view->showsSnapshotCards());
        EXPECT_FALSE(view->showsFooter());
        EXPECT_EQ(view->placeholder().headingText(), key(u"親機未接続"));
        EXPECT_FALSE(view->header().refreshButton().isEnabled());
        ChildStyledButton& disconnect = view->connectionPanel().disconnectButton();
        EXPECT_FALSE(disconnect.isEnabled());
        EXPECT_DOUBLE_EQ(disconnect.currentOpacity(), ChildSecondaryButtonStyle::disabledOpacity);
        ChildStyledButton& connect = view->connectionPanel().connectButton();
        EXPECT_FALSE(connect.isEnabled());  // no address yet
        EXPECT_DOUBLE_EQ(connect.currentOpacity(), 0.42);
    }
    // Read after the loop, when the view is 800 wide and compact. The machine list is not on show
    // then, but its text is kept up to date.
    EXPECT_EQ(view->machineListPanel().notConnectedText(), key(u"親機未接続"));
}

TEST_F(ChildMonitorViewTest, AddressOfSpacesStoresItKeepsConnectDisabledAndSendsNothing)
{
    test::ParentStandIn parent;
    showAt(1400);
    type(QStringLiteral("   "));
    // The address is stored as typed, spaces included. Only the decision whether connect is
    // available looks past them.
    EXPECT_EQ(defaults->string(MonitorSettings::parentBaseURLKey), QStringLiteral("   "));
    ChildStyledButton& connect = view->connectionPanel().connectButton();
    EXPECT_FALSE(connect.isEnabled());
    // Clicking a disabled button does nothing, so this must not reach the runtime either.
    connect.click();

    // The popover's refresh reads the same stored address; the runtime answers with its message.
    runtime->refresh();
    settle();
    ASSERT_TRUE(runtime->errorMessage().has_value());
    EXPECT_EQ(view->connectionPanel().shownError(), runtime->errorMessage());
    test::settle();
    // Covers the click and the direct refresh together: neither may open a request for an address
    // made of spaces.
    EXPECT_TRUE(parent.requestLines().isEmpty());
    EXPECT_TRUE(view->showsPlaceholder());

    // The field now holds three spaces and a "1". Spaces in front do not keep connect disabled;
    // only an address with nothing else in it does.
    type(QStringLiteral("1"));
    EXPECT_TRUE(connect.isEnabled());
}

// The opacity a button is drawn at: its pixels' alpha summed, the embossed surface and the label.
double drawnAlpha(QWidget& button)
{
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Empty render flags leave out the window background and the children. With the transparent
    // fill, the sum then holds only what the button itself paints.
    button.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Reading a row as QRgb relies on the 32-bit image format chosen above.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(line[x]);
    }
    return sum;
}

// A button that cannot act is dimmed to 0.42, the connect button as the disconnect button.
TEST_F(ChildMonitorViewTest, BothConnectionButtonsAreDrawnDimmedWhileTheyCannotAct)
{
    test::ParentStandIn parent;
    // A parent that never answers keeps the poll running, the state in which disconnect is
    // available while nothing has been received yet.
    parent.stayQuiet(true);
    showAt(1400);
    ChildConnectionPanel& panel = view->connectionPanel();
    ChildStyledButton& connect = panel.connectButton();
    ChildStyledButton& disconnect = panel.disconnectButton();
    // Nothing typed: neither can act.
    const double connectOff = drawnAlpha(connect);
    // Both dimmed values have to be measured before the address is typed, because typing makes
    // connect available at once.
    const double disconnectOff = drawnAlpha(disconnect);
    EXPECT_FALSE(connect.isAvailable());
    EXPECT_FALSE(disconnect.isAvailable());
    type(parent.address());
    ASSERT_TRUE(connect.isAvailable());
    // Measured before the click, since the running poll makes connect unavailable again.
    const double connectOn = drawnAlpha(connect);
    connect.click();  // the parent stays quiet: the poll runs on, and only disconnect can act
    settle();
    ASSERT_TRUE(runtime->isLoading());
    ASSERT_FALSE(connect.isAvailable());
    ASSERT_TRUE(disconnect.isAvailable());
    const double disconnectOn = drawnAlpha(disconnect);
    const struct {
        const char* button;
        double off;
        double on;
    } cases[] = {{"connect", connectOff, connectOn}, {"disconnect", disconnectOff, disconnectOn}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Guards the division below, and fails clearly if a button painted nothing at all.
        ASSERT_GT(c.on, 0);
        // Summed 8-bit alpha is not exact, so any ratio from 0.34 to 0.50 passes. The exact
        // opacities are compared after the loop.
        EXPECT_NEAR(c.off / c.on, 0.42, 0.08);
    }
    EXPECT_DOUBLE_EQ(connect.currentOpacity(), 0.42);
    EXPECT_DOUBLE_EQ(disconnect.currentOpacity(), 1.0);
}

TEST_F(ChildMonitorViewTest, RefusingParentShowsTheRuntimeMessageOverThePlaceholder)
{
    test::ParentStandIn parent;
    parent.refuse(403, "vpn_required");
    showAt(1400);
    // A refusal is still an answer: the request is recorded and loading ends, so the usual helper
    // works here.
    connectTo(parent);
    ASSERT_TRUE(runtime->errorMessage().has_value());
    EXPECT_FALSE(runtime->errorMessage()->isEmpty());
    // The panel must show the runtime's message unchanged, so the two are compared with each other
    // and not with a fixed text.
    EXPECT_EQ(view->connectionPanel().shownError(), runtime->errorMessage());
    EXPECT_TRUE(view->showsPlaceholder());
    EXPECT_FALSE(view->showsSnapshotCards());
}

TEST_F(ChildMonitorViewTest, WhilePollRunsConnectShowsProgressAndRefreshIsDisabled)
{
    test::ParentStandIn parent;
    parent.stayQuiet(true);
    showAt(1400);
    type(parent.address());
    // Clicked directly, because connectTo() waits for loading to end and this parent never lets
    // it.
    view->connectionPanel().connectButton().click();
    settle();
    ChildConnectionPanel& panel = view->connectionPanel();
    EXPECT_TRUE(runtime->isLoading());
    EXPECT_EQ(panel.connectButton().text(), lookedUp(u"接続中…"));
    EXPECT_TRUE(panel.connectButton().showsProgress());
    EXPECT_FALSE(panel.connectButton().isEnabled());
    EXPECT_FALSE(view->header().refreshButton().isEnabled());
    EXPECT_TRUE(panel.disconnectButton().isEnabled());

    // Disconnect has to end the running poll by itself, without an answer from the parent, and
    // bring back the button's first text.
    panel.disconnectButton().click();
    settle();
    EXPECT_FALSE(runtime->isLoading());
    EXPECT_EQ(panel.connectButton().text(), lookedUp(u"接続して読み取る"));
    EXPECT_FALSE(panel.connectButton().showsProgress());
}

TEST_F(ChildMonitorViewTest, SnapshotShowsParentValuesThroughFormatters)
{
    test::ParentStandIn parent;
    // One application runs and one does not, so that the count of cards below shows the filtering.
    parent.serve(parentSnapshot(), {event(QStringLiteral("INFO"), QStringLiteral("監視開始"))},
                 {application(QStringLiteral("lm-studio"), true), application(QStringLiteral("jan"), false)});
    showAt(1400);
    connectTo(parent);
    ASSERT_TRUE(runtime->snapshot().has_value());
    EXPECT_TRUE(view->showsSnapshotCards());
    EXPECT_FALSE(view->showsPlaceholder());
    EXPECT_TRUE(view->showsFooter());
    EXPECT_TRUE(view->header().refreshButton().isEnabled());
    EXPECT_TRUE(view->connectionPanel().disconnectButton().isEnabled());

    const ChildHostCard& host = view->hostCard();
    EXPECT_EQ(host.nameText(), QStringLiteral("studio-parent"));
    EXPECT_EQ(host.status().text(), lookedUp(u"監視中"));
    EXPECT_EQ(host.status().colour(), MonitorPalette::normal());
    EXPECT_EQ(host.systemChip().value(), QStringLiteral("Debian GNU/Linux 12"));
    EXPECT_EQ(host.processorChip().value(), QStringLiteral("AMD Ryzen 9 7950X"));

    const auto& tiles = view->metricsGrid().tiles();
    // Tiles are addressed by position: processor, memory, storage, network. The ASSERT keeps the
    // indexing below within the list.
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles[0]->metric().value, QStringLiteral("42%"));
    EXPECT_EQ(tiles[0]->metric().detail, text().localizedFormat(QStringLiteral("コア数 %@"), {QStringLiteral("16")}));
    EXPECT_EQ(tiles[1]->metric().value, QStringLiteral("25%"));
    EXPECT_EQ(tiles[1]->metric().detail, QStringLiteral("8.00 GB / 32.00 GB"));
    EXPECT_EQ(tiles[2]->metric().value, QStringLiteral("25%"));
    EXPECT_EQ(tiles[2]->metric().detail, QStringLiteral("250.0 GB / 1.0 TB"));
    EXPECT_EQ(tiles[2]->metric().tint, MonitorPalette::normal());
    // The expected rates go through the view's own formatter, so these two lines check which
    // figure goes behind which arrow and not how a rate is written.
    EXPECT_EQ(tiles[3]->metric().value, QStringLiteral("↑ ") + ChildMonitorView::formatBitRate(125'000));
    EXPECT_EQ(tiles[3]->metric().detail, QStringLiteral("↓ ") + ChildMonitorView::formatBitRate(2'500'000));

    const MemoryPressurePanel::Values& memory = view->memoryPressurePanel().values();
    EXPECT_EQ(memory.pressure, MemoryPressureState::warning);
    EXPECT_EQ(memory.swapUsedBytes, 1ull << 30);
    EXPECT_TRUE(memory.isAvailable);

    const auto rows = view->modelsPanel().rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(view->modelsPanel().showsEmptyLine());
    EXPECT_EQ(rows[0]->nameText(), QStringLiteral("Claude (1.2)"));
    EXPECT_EQ(rows[0]->runtimeText(), text().localizedFormat(QStringLiteral("基盤: %@"), {QStringLiteral("Desktop")}));
    // A fraction of 0.05 reads 5%, and 512ull << 20 bytes reads 512.00 MB, in powers of 1024.
    EXPECT_EQ(rows[0]->figureTexts(),
              QStringList({text().localizedFormat(QStringLiteral("CPU %@"), {QStringLiteral("5%")}),
                           text().localizedFormat(QStringLiteral("メモリ %@"), {QStringLiteral("512.00 MB")})}));
    EXPECT_EQ(rows[1]->nameText(), QStringLiteral("llama3"));
    // A model's size is written in powers of ten: 4'700'000'000 bytes is 4.7 GB. Counted in powers
    // of 1024 it would be about 4.38.
    EXPECT_EQ(rows[1]->figureTexts(), QStringList({QStringLiteral("4.7 GB")}));
    // A model without figures gets no texts at all, not zeros or dashes.
    EXPECT_TRUE(rows[2]->figureTexts().isEmpty());

    ASSERT_EQ(view->applicationCards().cards().size(), 1);  // only the running one
    EXPECT_TRUE(view->applicationCards().isVisibleTo(view.get()));

    const ChildFooterGrid& footer = view->footerGrid();
    EXPECT_EQ(footer.hostValue().value(), QStringLiteral("studio-parent"));
    EXPECT_EQ(footer.systemValue().value(), QStringLiteral("Debian GNU/Linux 12"));
    EXPECT_EQ(footer.lastCheckValue().value(), ChildFooterGrid::lastCheckText(runtime->lastUpdated()));
    // If both sides of the comparison above were the dash for "no check yet", it would pass
    // without proving anything. This line rules that out.
    EXPECT_NE(footer.lastCheckValue().value(), QStringLiteral("—"));
    EXPECT_EQ(footer.status().text(), lookedUp(u"親機実測"));

    const ChildMachineListPanel& machines = view->machineListPanel();
    ASSERT_TRUE(machines.showsRow());
    EXPECT_EQ(machines.row().addressText(), parent.address());
    EXPECT_EQ(machines.row().accessibleName(),
              text().localizedFormat(QStringLiteral("%@、%@"), {QStringLiteral("studio-parent"), lookedUp(u"稼働中")}));

    // Disconnecting drops the snapshot on screen and goes back to the placeholder, unlike a failed
    // poll, which keeps the data.
    view->connectionPanel().disconnectButton().click();
    settle();
    EXPECT_TRUE(view->showsPlaceholder());
    EXPECT_FALSE(view->showsSnapshotCards());
}

TEST_F(ChildMonitorViewTest, UnavailableParentReadsWaitingEverywhereInWarningColour)
{
    test::ParentStandIn parent;
    MonitorAPISnapshotResponse snapshot = parentSnapshot();
    // Only the host is marked as unavailable; the metrics keep their own flag set. The status
    // texts must follow the host, while the figures stay readable.
    snapshot.host.available = false;
    // With no models the panel shows its empty line. No applications are served either, so their
    // section is hidden as a whole.
    snapshot.aiModels.clear();
    parent.serve(snapshot);
    showAt(1400);
    connectTo(parent);
    const QString waiting = lookedUp(u"接続待ち");
    EXPECT_EQ(view->machineListPanel().row().statusText(), waiting);
    EXPECT_EQ(view->machineListPanel().row().statusColour(), MonitorPalette::warning());
    EXPECT_EQ(view->hostCard().status().text(), waiting);
    EXPECT_EQ(view->footerGrid().status().text(), waiting);
    EXPECT_EQ(view->footerGrid().status().colour(), MonitorPalette::warning());
    // The figures are still shown as received.
    EXPECT_EQ(view->metricsGrid().tiles()[0]->metric().value, QStringLiteral("42%"));
    EXPECT_TRUE(view->modelsPanel().showsEmptyLine());
    EXPECT_FALSE(view->applicationCards().isVisibleTo(view.get()));
}

TEST_F(ChildMonitorViewTest, AFailedPollShowsTheConnectionStateAndKeepsTheDataUnderItsOwnAddress)
{
    // Held by pointer so that the test can end this parent halfway through. The address is copied
    // first, because it is compared again after the parent has gone.
    auto first = std::make_unique<test::ParentStandIn>();
    first->serve(parentSnapshot());
    const QString firstAddress = first->address();
    showAt(1400);
    connectTo(*first);
    const QString live = lookedUp(u"稼働中");
    ASSERT_EQ(view->machineListPanel().row().statusText(), live);
    ASSERT_EQ(view->machineListPanel().row().addressText(), firstAddress);

    // The parent ends: its port refuses. The data stays, its "live" does not.
    first.reset();
    const QString waiting = lookedUp(u"接続待ち");
    view->header().refreshButton().click();
    // Waits for the message and for the end of loading, so that the view is read after the failed
    // poll has finished and not while it runs.
    ASSERT_TRUE(test::spinUntil([&] { return runtime->errorMessage().has_value() && !runtime->isLoading(); }));
    settle();
    ASSERT_TRUE(view->showsSnapshotCards());
    EXPECT_EQ(view->machineListPanel().row().statusText(), waiting);
    EXPECT_EQ(view->machineListPanel().row().statusColour(), MonitorPalette::warning());
    EXPECT_EQ(view->hostCard().status().text(), waiting);
    EXPECT_EQ(view->hostCard().status().colour(), MonitorPalette::warning());
    EXPECT_EQ(view->footerGrid().status().text(), waiting);

    // Another address that fails: the first parent's data is not shown under its name.
    test::ParentStandIn second;
    second.refuse(500, "internal");
    // Written to the settings and not typed, since typing would add to the first address still in
    // the field. The view picks up the new value from the store.
    defaults->setValue(MonitorSettings::parentBaseURLKey, second.address());
    settle();
    view->connectionPanel().connectButton().click();
    // The request line proves that the poll went to the second address and that the failure is not
    // a leftover of the first one.
    ASSERT_TRUE(test::spinUntil([&] { return !second.requestLines().isEmpty() && !runtime->isLoading(); }));
    settle();
    ASSERT_TRUE(view->showsSnapshotCards());
    // The settings already name the second parent, but the row keeps the address its data came
    // from until a poll of the new one succeeds.
    EXPECT_EQ(view->machineListPanel().row().addressText(), firstAddress);
    EXPECT_EQ(view->hostCard().status().text(), waiting);

    // Data from the second address: now it is named by it, and live.
    second.serve(parentSnapshot());
    view->connectionPanel().connectButton().click();
    // The message left by the failed poll holds this wait until the new poll has replaced that
    // state.
    ASSERT_TRUE(test::spinUntil([&] { return !runtime->errorMessage() && !runtime->isLoading(); }));
    settle();
    EXPECT_EQ(view->machineListPanel().row().addressText(), second.address());
    EXPECT_EQ(view->machineListPanel().row().statusText(), live);
}

// Any kana, kanji or full-width form: text still in Japanese.
bool holdsJapanese(const QString& text)
{
    // The first range also holds Japanese punctuation such as the ideographic comma, so a joined
    // text that kept only its separator is caught too. Codes are tested one UTF-16 unit at a time.
    // The long dash used for missing values lies outside all three ranges.
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x3000 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF);
    });
}

TEST_F(ChildMonitorViewTest, EventRowsTakeTheHeightOfTheirWrappedDetail)
{
    test::ParentStandIn parent;
    MonitorAPIEvent longEvent = event(QStringLiteral("WARN"), QStringLiteral("Long"));
    longEvent.detail = QStringLiteral("Time without readings is not treated as normal or as a fault: the gap is "
                                      "shown as it is, and the next reading decides what the period was.");
    parent.serve(parentSnapshot(), {longEvent, event(QStringLiteral("INFO"), QStringLiteral("Short"), 1)});
    showAt(1400);
    connectTo(parent);
    for (const int width : {1400, 700}) {
        SCOPED_TRACE(width);
        showAt(width);
        // Going to 700 enters the compact arrangement, which closes the events, so the list has to
        // be opened by hand there. At 1400 it is open already.
        if (!view->isEventsExpanded()) {
            view->eventsPanel().header().click();
            settle();
        }
        ASSERT_EQ(view->eventsPanel().rows().size(), 2);
        ChildEventRow* longRow = view->eventsPanel().rows()[0];
        ChildEventRow* shortRow = view->eventsPanel().rows()[1];
        // Takes the detail to be the last label in the row's child order. The ASSERT after it
        // stops the test if the row is ever built in another order.
        auto* detail = longRow->findChildren<DashboardLabel*>().last();
        ASSERT_EQ(detail->text(), longEvent.detail);
        const int lineHeight = QFontMetrics(detail->font()).lineSpacing();
        // Wrapped onto several lines, all of them inside the row.
        EXPECT_GE(detail->height(), 2 * lineHeight);
        // Two lines alone would not show that the text fits. The height must also reach what the
        // label itself asks for at its current width.
        EXPECT_GE(detail->height(), detail->heightForWidth(detail->width()));
        EXPECT_LE(detail->geometry().bottom(), longRow->height());
        EXPECT_GT(longRow->height(), shortRow->height());
    }
}

TEST_F(ChildMonitorViewTest, NarrowCardsGrowWithTheirWrappedRowsAndTheFooterKeepsItsCells)
{
    test::ParentStandIn parent;
    parent.serve(parentSnapshot());
    showAt(1400);
    connectTo(parent);
    // From wide to very narrow, so that the grid and the footer have to rearrange their cells
    // while the data stays the same.
    for (const int width : {1400, 700, 520}) {
        SCOPED_TRACE(width);
        showAt(width);
        settle();
        // The metric grid ends above the memory-pressure panel, however many rows it has.
        const QRect grid(view->metricsGrid().mapTo(view.get(), QPoint()), view->metricsGrid().size());
        // Both rectangles are mapped to the view's coordinates, since the two widgets need not
        // share a parent.
        const QRect pressure(view->memoryPressurePanel().mapTo(view.get(), QPoint()),
                             view->memoryPressurePanel().size());
        EXPECT_LE(grid.bottom(), pressure.top());
        // A grid squeezed below the height its width calls for would still end above the next
        // panel, but with its tiles cut off.
        EXPECT_GE(view->metricsGrid().height(), view->metricsGrid().heightForWidth(view->metricsGrid().width()));
        // All four footer cells inside the footer.
        QWidget& footer = view->footerGrid();
        // The loop below asks the layout for items 0 to 3, so the count is checked first.
        ASSERT_EQ(footer.layout()->count(), 4);
        for (int i = 0; i < 4; ++i) {
            QWidget* cell = footer.layout()->itemAt(i)->widget();
            EXPECT_TRUE(footer.rect().contains(QRect(cell->pos(), cell->size()))) << "cell " << i;
        }
    }
}

TEST_F(ChildMonitorViewTest, ALanguageChangeWhileOpenLeavesNoOldTextAndKeepsTheLayout)
{
    test::ParentStandIn parent;
    // The title is English but the event's source is Japanese, so wherever the source is shown it
    // has to be translated to pass the search below.
    parent.serve(parentSnapshot(), {event(QStringLiteral("WARN"), QStringLiteral("Disk check"))});
    showAt(1400);
    connectTo(parent);
    ASSERT_TRUE(view->isEventsExpanded());
    ASSERT_TRUE(view->eventsPanel().showsList());
    // Measured before the language changes, as the reference for the row height at the end.
    const int listHeight = view->eventsPanel().rows().first()->height();

    setLanguage("en");
    settle();
    QStringList left;
    // Looks at every widget visible within the view, not at a list of known texts, so a new label
    // that misses the language change is found as well.
    for (QWidget* widget : view->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(view.get()))
            continue;
        QString shown;
        if (auto* label = qobject_cast<DashboardLabel*>(widget))
            shown = label->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            shown = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            shown = button->text();
        // Accessible names and tooltips are searched too, since an old text there is not visible
        // on screen. Found texts are collected so that one failure lists them all.
        for (const QString& text : {shown, widget->accessibleName(), widget->toolTip()})
            if (holdsJapanese(text))
                left << text;
    }
    EXPECT_TRUE(left.isEmpty()) << left.join(QStringLiteral(" | ")).toStdString();
    // The open list stays open, and as tall as before.
    EXPECT_TRUE(view->isEventsExpanded());
    EXPECT_EQ(view->eventsPanel().header().chevron(), QStringLiteral("chevron.up"));
    ASSERT_TRUE(view->eventsPanel().showsList());
    ASSERT_EQ(view->eventsPanel().rows().size(), 1);
    // Half the old height allows for wording of another length, yet fails if the row was collapsed
    // by the rebuild.
    EXPECT_GE(view->eventsPanel().rows().first()->height(), listHeight / 2);
    // A row may have its full height and still be clipped away by the list around it, so the part
    // that is really visible is measured as well.
    EXPECT_GE(view->eventsPanel().rows().first()->visibleRegion().boundingRect().height(), listHeight / 2);
}

TEST_F(ChildMonitorViewTest, EventsPanelOpensAndClosesWithChevron)
{
    test::ParentStandIn parent;
    parent.serve(parentSnapshot());
    // 900 is in the compact range, where the events start closed.
    showAt(900);
    connectTo(parent);
    ChildEventsPanel& events = view->eventsPanel();
    EXPECT_FALSE(view->isEventsExpanded());
    EXPECT_EQ(events.header().chevron(), QStringLiteral("chevron.down"));
    EXPECT_FALSE(events.showsList());
    EXPECT_FALSE(events.showsEmptyLine());
    EXPECT_TRUE(events.header().accessibleDescription().endsWith(lookedUp(u"折りたたみ中")));  // after the limit it shows

    events.header().click();
    settle();
    EXPECT_TRUE(view->isEventsExpanded());
    EXPECT_EQ(events.header().chevron(), QStringLiteral("chevron.up"));
    EXPECT_TRUE(events.header().accessibleDescription().endsWith(lookedUp(u"展開中")));  // after the limit it shows
    // The state and the chevron change at once, while the panel is still moving. The content is
    // therefore checked only after the animation has stopped.
    EXPECT_EQ(events.animation().state(), QAbstractAnimation::Running);
    ASSERT_TRUE(test::spinUntil([&] { return events.animation().state() == QAbstractAnimation::Stopped; }));
    EXPECT_TRUE(events.showsEmptyLine());  // the parent sent no events

    events.header().click();
    ASSERT_TRUE(test::spinUntil([&] { return events.animation().state() == QAbstractAnimation::Stopped; }));
    EXPECT_FALSE(view->isEventsExpanded());
    // Checked after the closing animation, because the content may stay on show while the panel
    // shrinks.
    EXPECT_FALSE(events.showsEmptyLine());
}

// The heading reads its limit and its state as two phrases, as the display language lists them.
TEST_F(ChildMonitorViewTest, TheEventsHeadingReadsItsLimitAndStateAsTwoPhrases)
{
    showAt(1400);
    // Without animation a toggle takes full effect at once, so the description can be read right
    // after it.
    view->setReduceMotion(true);
    const struct {
        const char* language;
        bool expanded;
        const char16_t* description;
    } cases[] = {
        {"ja", true, u"最大100件、展開中"},
        {"ja", false, u"最大100件、折りたたみ中"},
        {"en", true, u"Up to 100, Expanded"},
        {"en", false, u"Up to 100, Collapsed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        setLanguage(c.language);
        settle();
        // toggleEvents() only flips the state, so it is called just when the current state differs
        // from the one the row asks for. The rows then do not depend on each other's order.
        if (view->isEventsExpanded() != c.expanded)
            view->toggleEvents();
        EXPECT_EQ(view->eventsPanel().header().accessibleDescription(), QString::fromUtf16(c.description));
    }
}

TEST_F(ChildMonitorViewTest, ReducedMotionOpensEventsAtOnce)
{
    view->setReduceMotion(true);
    showAt(900);
    // No settling between the toggle and the checks: with reduced motion the panel must be open
    // before the event loop runs again.
    view->toggleEvents();
    EXPECT_TRUE(view->isEventsExpanded());
    EXPECT_NE(view->eventsPanel().animation().state(), QAbstractAnimation::Running);
    EXPECT_TRUE(view->eventsPanel().showsEmptyLine());
}

TEST_F(ChildMonitorViewTest, HundredEventsRenderWithLevelColours)
{
    std::vector<MonitorAPIEvent> events;
    // The levels repeat every four events and include one in lower case, which must be coloured
    // like its upper-case form. Row 5, for example, is 5 % 4 = 1, a WARN.
    const QString levels[] = {QStringLiteral("INFO"), QStringLiteral("WARN"), QStringLiteral("CRITICAL"),
                              QStringLiteral("warning")};
    for (int i = 0; i < 100; ++i)
        events.push_back(event(levels[i % 4], QStringLiteral("メモリ圧迫が高まりました"), i));
    test::ParentStandIn parent;
    parent.serve(parentSnapshot(), events);
    showAt(1400, 1000);
    connectTo(parent);
    ASSERT_EQ(runtime->events().size(), 100u);
    const auto rows = view->eventsPanel().rows();
    ASSERT_EQ(rows.size(), 100);
    EXPECT_TRUE(view->eventsPanel().showsList());
    for (int i = 0; i < 100; ++i) {
        // Rows are matched by id, because all titles are the same and the times repeat after 60
        // events.
        EXPECT_EQ(rows[i]->event().id, events[size_t(i)].id) << i;
        EXPECT_EQ(rows[i]->dotColour(), ChildMonitorView::levelColor(events[size_t(i)].level)) << i;
    }
    // The parent sends titles in Japanese, and the row shows them through the event title lookup.
    EXPECT_EQ(rows[0]->titleText(), text().localizedEventTitle(QStringLiteral("メモリ圧迫が高まりました")));
    EXPECT_EQ(rows[1]->titleColour(), MonitorPalette::warning());
    EXPECT_EQ(rows[2]->titleColour(), MonitorPalette::critical());
    EXPECT_EQ(rows[0]->titleColour(), MonitorPalette::primaryText());
    EXPECT_EQ(rows[5]->detailText(), QStringLiteral("detail 5"));
    QImage image = test::grabImage(*view);
    EXPECT_FALSE(image.isNull());
}

// A poll's list most often differs from the last one by an event at its top. Each event keeps
// its row, so that a keyboard user stays on the event they were reading; the row of an event
// that went shows the new one, since none is built again (a row's widgets, layout and first
// paint cost far more than its texts). When the event read goes, its neighbour takes the focus.
TEST_F(ChildMonitorViewTest, AChangedEventListKeepsEachEventInItsRowAndTheFocusOnItsEvent)
{
    test::ParentStandIn parent;
    std::vector<MonitorAPIEvent> events = {event(QStringLiteral("INFO"), QStringLiteral("Disk check"), 0),
                                           event(QStringLiteral("WARN"), QStringLiteral("Memory"), 1),
                                           event(QStringLiteral("INFO"), QStringLiteral("Swap"), 2)};
    parent.serve(parentSnapshot(), events);
    showAt(1400);
    connectTo(parent);
    ChildEventsPanel& panel = view->eventsPanel();
    ASSERT_TRUE(panel.showsList());
    const QList<ChildEventRow*> rows = panel.rows();
    ASSERT_EQ(rows.size(), 3);
    // The focus is put on the middle event, which has neighbours on both sides. The steps below
    // move it, keep it and remove it in turn.
    rows[1]->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(view->focusWidget(), rows[1]);
    const auto focusedTitle = [&] {
        auto* row = qobject_cast<ChildEventRow*>(view->focusWidget());
        return row ? row->event().title : QStringLiteral("no event");
    };

    // Serves the current content of the events list, refreshes, and returns how many widgets that
    // took. It captures the list by reference, so a test edits the list first and calls this
    // afterwards.
    const auto widgetsMade = [&] {
        return widgetsAddedWhile([&] {
            parent.serve(parentSnapshot(), events);
            view->header().refreshButton().click();
            // Comparing the whole list makes sure the new answer has arrived. Waiting for loading
            // alone could succeed before the poll has begun.
            ASSERT_TRUE(test::spinUntil([&] { return runtime->events() == events && !runtime->isLoading(); }));
            settle();
        });
    };
    // A critical event comes in at the top and the oldest one drops out: the oldest's row
    // shows it, at the top.
    events.insert(events.begin(), event(QStringLiteral("CRITICAL"), QStringLiteral("Thermal"), 3));
    events.pop_back();
    EXPECT_EQ(widgetsMade(), 0);
    // The list goes from Disk check, Memory, Swap to Thermal, Disk check, Memory. The row of Swap,
    // rows[2], is moved to the top for Thermal, and the other two stay with their events.
    const QList<ChildEventRow*> shifted{rows[2], rows[0], rows[1]};
    ASSERT_EQ(panel.rows(), shifted);
    // Checks the same widget, not the same position: the second place now belongs to rows[0].
    EXPECT_EQ(view->focusWidget(), rows[1]);
    EXPECT_EQ(focusedTitle(), QStringLiteral("Memory"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(shifted[i]->event().id, events[size_t(i)].id) << i;
        EXPECT_EQ(shifted[i]->detailText(), events[size_t(i)].detail) << i;
        EXPECT_EQ(shifted[i]->dotColour(), ChildMonitorView::levelColor(events[size_t(i)].level)) << i;
        EXPECT_EQ(shifted[i]->titleColour(), ChildMonitorView::eventTitleColor(events[size_t(i)].level)) << i;
        EXPECT_TRUE(shifted[i]->accessibleName().contains(events[size_t(i)].time)) << i;
        // Laid out in the list's order too.
        if (i > 0) {
            EXPECT_LT(shifted[i - 1]->geometry().top(), shifted[i]->geometry().top()) << i;
        }
    }
    EXPECT_EQ(shifted[0]->titleColour(), MonitorPalette::critical());

    // A longer list adds a row after the kept ones.
    events.push_back(event(QStringLiteral("WARN"), QStringLiteral("Fan"), 4));
    // Here a new row is unavoidable, which also proves that the counter works and that the zeros
    // elsewhere mean something.
    EXPECT_GT(widgetsMade(), 0);
    ASSERT_EQ(panel.rows().size(), 4);
    EXPECT_EQ(panel.rows().mid(0, 3), shifted);
    EXPECT_EQ(panel.rows()[3]->event().id, events[3].id);
    EXPECT_EQ(focusedTitle(), QStringLiteral("Memory"));

    // The event read goes: the next one takes the focus; the last one goes: the one before it.
    const struct {
        const char* gone;
        const char* focused;
    } steps[] = {{"Memory", "Fan"}, {"Fan", "Disk check"}};
    // After Memory goes, the list is Thermal, Disk check, Fan, and the focus moves on to Fan. Fan
    // is then the last one, so when it goes the focus can only move back to Disk check.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.gone);
        std::erase_if(events, [&](const MonitorAPIEvent& e) { return e.title == QLatin1String(step.gone); });
        // A shorter list must not build anything either; it only gives up the row that is no
        // longer needed.
        EXPECT_EQ(widgetsMade(), 0);
        EXPECT_EQ(focusedTitle(), QLatin1String(step.focused));
        ASSERT_EQ(panel.rows().size(), qsizetype(events.size()));
        for (size_t i = 0; i < events.size(); ++i)
            EXPECT_EQ(panel.rows()[qsizetype(i)]->event().id, events[i].id) << i;
    }
}

// The first answer is shown in one turn of the event loop; a font met there for the first
// time costs that turn its loading and its fallbacks' (most of what showing the answer cost).
TEST_F(ChildMonitorViewTest, EveryFontTheFirstAnswerIsDrawnInWasLaidOutBeforeIt)
{
    const ChildFontWarming& warming = view->fontWarming();
    // The warming has to be finished before the parent answers, since the point is that no font is
    // met for the first time after that.
    ASSERT_TRUE(test::spinUntil([&] { return warming.isDone(); }));
    test::ParentStandIn parent;
    parent.serve(parentSnapshot(), {event(QStringLiteral("WARN"), QStringLiteral("メモリ圧迫が高まりました"))},
                 {application(QStringLiteral("lm-studio"), true)});
    for (const int width : {1400, 700}) {
        SCOPED_TRACE(width);
        showAt(width);
        // Only the first round connects. The second keeps the snapshot and draws it in the compact
        // arrangement, whose fonts may differ.
        if (!runtime->snapshot())
            connectTo(parent);
        ASSERT_TRUE(view->showsSnapshotCards());
        // Each kind of card must be on screen. A missing one would leave its fonts unchecked
        // without any failure.
        ASSERT_FALSE(view->applicationCards().cards().isEmpty());
        ASSERT_FALSE(view->modelsPanel().rows().isEmpty());
        // With reduced motion the events list is fully open when it is drawn, not partway through
        // its animation.
        view->setReduceMotion(true);
        if (!view->isEventsExpanded())
            view->toggleEvents();
        settle();
        ASSERT_TRUE(view->eventsPanel().showsList());
        FontRecorder recorder(view->size());
        view->render(&recorder);
        // Protects the loop from passing on an almost empty recording.
        ASSERT_GT(recorder.fonts().size(), 5);
        // Fonts are compared as a whole, so a size or weight that was not prepared counts as
        // missing even when the family was.
        for (const QFont& font : recorder.fonts())
            EXPECT_TRUE(warming.fonts().contains(font)) << font.toString().toStdString();
    }
}

// The cards come on screen with the first answer, and each kind of shadow they cast would be
// blurred there, in that one turn, unless it was before: a view that has had no answer yet
// has blurred, in the turns after it was built, every shadow the answer's cards then cast.
TEST_F(ChildMonitorViewTest, TheShadowsOfTheFirstAnswersCardsAreBlurredBeforeIt)
{
    test::ParentStandIn parent;
    parent.serve(parentSnapshot(), {event(QStringLiteral("WARN"), QStringLiteral("メモリ圧迫が高まりました"))},
                 {application(QStringLiteral("lm-studio"), true)});
    showAt(1400);
    connectTo(parent);
    ASSERT_TRUE(view->showsSnapshotCards());
    // The three values a shadow is painted from, kept by value because they are replayed after the
    // caches have been cleared.
    struct Cast {
        QSizeF size;
        double cornerRadius;
        SurfaceShadow shadow;
    };
    // First the shadows that the cards of a connected view cast are collected. Then a second view
    // without an answer prepares its own, and painting the collected ones must find them all
    // ready.
    std::vector<Cast> casts;
    QWidget* cards = view->hostCard().parentWidget()->parentWidget();
    for (const QWidget* widget : cards->findChildren<QWidget*>()) {
        // Widgets without this effect cast no shadow, and hidden ones are not drawn with the
        // answer. Where the widget is not an embossed surface, the radius is half its shorter
        // side: 40 by 40 gives 20, a circle.
        const auto* effect = qobject_cast<const EmbossedShadowEffect*>(widget->graphicsEffect());
        if (!effect || !widget->isVisibleTo(cards))
            continue;
        const auto* surface = qobject_cast<const EmbossedSurfaceWidget*>(widget);
        casts.push_back({QSizeF(widget->size()),
                         surface ? surface->surface().cornerRadius() : std::min(widget->width(), widget->height()) / 2.0,
                         effect->shadow()});
    }
    // With only a few shadows collected, the comparison at the end would prove little.
    ASSERT_GT(casts.size(), 10u);

    // The view above has already blurred these shadows. Without emptying the caches they would be
    // found there, and the test would pass even if the fresh view prepared nothing.
    EmbossedSurface::clearCaches();
    ChildMonitorRuntimeEnvironment env;
    env.defaults = defaults.get();
    env.dataLoader = MonitorAPIClient::networkLoader(*network);
    ChildMonitorRuntime waiting(env);
    ChildMonitorView fresh(waiting, *defaults);
    ASSERT_TRUE(test::spinUntil([&] { return fresh.shadowWarming().isDone(); }));
    // Taken after the warming has finished. From here on, a shadow found in the cache leaves the
    // count as it is, and one that is not raises it.
    const int blurred = EmbossedSurface::blurredShadowCount();
    // One pixel is enough, because only the lookup and the blurring matter here and not the
    // painted result.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    for (const Cast& cast : casts)
        EmbossedSurface::paintShadow(painter, QRectF(QPointF(0, 0), cast.size), cast.cornerRadius, cast.shadow);
    EXPECT_EQ(EmbossedSurface::blurredShadowCount(), blurred);
}

// A child that connects as it starts is answered within a few turns, often before its view
// has prepared its fonts and shadows. The cards wait for them (the shadows they cast are then
// ready, as TheShadowsOfTheFirstAnswersCardsAreBlurredBeforeIt shows) rather than have the
// turn that shows them prepare all of it; here the answer is in before the view is built.
TEST_F(ChildMonitorViewTest, AnAnswerBeforeTheShadowsAreReadyShowsTheCardsOnceTheyAre)
{
    test::ParentStandIn parent;
    parent.serve(parentSnapshot(), {event(QStringLiteral("WARN"), QStringLiteral("メモリ圧迫が高まりました"))},
                 {application(QStringLiteral("lm-studio"), true)});
    showAt(1400);
    connectTo(parent);
    ASSERT_TRUE(view->showsSnapshotCards());

    // Shares the runtime that already holds the answer, so this view has a snapshot from its first
    // moment and only its own preparation is outstanding.
    ChildMonitorView fresh(*runtime, *defaults);
    fresh.resize(1400, 1000);
    fresh.show();
    // Read straight after show(), before the event loop runs again. Settling first would give the
    // warming turns in which to finish.
    EXPECT_FALSE(fresh.showsSnapshotCards());
    EXPECT_TRUE(fresh.showsPlaceholder());
    ASSERT_TRUE(test::spinUntil([&] { return fresh.showsSnapshotCards(); }));
    // When the cards are seen, the shadows must be done already, which shows that the cards waited
    // for them.
    EXPECT_TRUE(fresh.shadowWarming().isDone());
    EXPECT_FALSE(fresh.showsPlaceholder());
}

TEST(ChildMonitorViewLevels, ColoursByUpperCasedLevel)
{
    // Any level other than warning or critical, even an empty one, falls back to the normal dot
    // and the plain title colour. The two functions differ only there.
    const struct {
        const char* level;
        QColor dot;
        QColor title;
    } cases[] = {
        {"WARN", MonitorPalette::warning(), MonitorPalette::warning()},
        {"warn", MonitorPalette::warning(), MonitorPalette::warning()},
        {"Warning", MonitorPalette::warning(), MonitorPalette::warning()},
        {"CRITICAL", MonitorPalette::critical(), MonitorPalette::critical()},
        {"critical", MonitorPalette::critical(), MonitorPalette::critical()},
        {"INFO", MonitorPalette::normal(), MonitorPalette::primaryText()},
        {"", MonitorPalette::normal(), MonitorPalette::primaryText()},
        {"ERROR", MonitorPalette::normal(), MonitorPalette::primaryText()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChildMonitorView::levelColor(QString::fromLatin1(c.level)), c.dot) << c.level;
        EXPECT_EQ(ChildMonitorView::eventTitleColor(QString::fromLatin1(c.level)), c.title) << c.level;
    }
}

TEST(ChildMonitorViewMetrics, SharesAreClampedAndZeroTotalReadsZero)
{
    // Covers the limits of a share: a total of 0 gives 0% without dividing, and 300 of 200 is held
    // at 100%. Rounding can reach both neighbours, as 1 of 200 is 0.5% and reads 1%, while 199 of
    // 200 is 99.5% and reads 100%.
    const struct {
        quint64 used, total;
        const char* percent;
    } cases[] = {{0, 0, "0%"}, {5, 0, "0%"}, {300, 200, "100%"}, {0, 200, "0%"}, {1, 200, "1%"}, {199, 200, "100%"}};
    // This test has no fixture to create the application object, so it asks for it here.
    test::widgetApplication();
    // Declared before the settings that are stored in it, so that the folder is removed only after
    // they have gone.
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("d.conf")));
    for (const auto& c : cases) {
        MonitorAPIMetrics metrics;
        metrics.memoryUsedBytes = c.used;
        metrics.memoryTotalBytes = c.total;
        // Index 1 is the memory tile, the one fed by the two values set above.
        EXPECT_EQ(ChildMonitorView::metrics(metrics, TarvelLocalization(defaults))[1].value,
                  QString::fromLatin1(c.percent))
            << c.used << " / " << c.total;
    }
}

TEST_F(ChildMonitorViewTest, FixedTextsFollowTheDisplayLanguage)
{
    // Set before the view is first shown, unlike the test that changes the language of an open
    // view.
    setLanguage("en");
    showAt(1400);
    settle();
    EXPECT_EQ(view->placeholder().headingText(), windowKey(QStringLiteral("親機未接続")));
    // A lookup that finds nothing could return its key, and the comparison above would then hold
    // with untranslated text on both sides.
    EXPECT_NE(view->placeholder().headingText(), QStringLiteral("親機未接続"));
    EXPECT_EQ(view->connectionPanel().connectButton().text(),
              TarvelLocalization::localized(QStringLiteral("接続して読み取る"), TarvelLanguage::english));
    EXPECT_EQ(view->eventsPanel().header().accessibleName(),
              TarvelLocalization::localized(QStringLiteral("イベント"), TarvelLanguage::english));
}

TEST_F(ChildMonitorViewTest, HeaderStacksWhenTheRowDoesNotFit)
{
    showAt(1400);
    EXPECT_TRUE(view->header().isSingleRow());
    EXPECT_EQ(view->header().settingsButton().accessibleName(), key(u"設定"));
    // The settings button is tried in the stacked form, to show that it still works after the
    // header has been rearranged.
    showAt(420);
    EXPECT_FALSE(view->header().isSingleRow());
    int requested = 0;
    QObject::connect(view.get(), &ChildMonitorView::settingsRequested, [&] { ++requested; });
    view->header().settingsButton().click();
    EXPECT_EQ(requested, 1);
}

// Screenshots of the connection panel in the real window, its connect button disabled (no
// address) and enabled, in both languages, for a person to look at:
// TARVEL_SCREENSHOT_DIR=... QT_QPA_PLATFORM=xcb xvfb-run ChildMonitorViewTest --gtest_filter=*Screenshots
TEST_F(ChildMonitorViewTest, ConnectButtonScreenshots)
{
    const QString directory = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR");
    // Skipped unless a directory is given, so ordinary runs write no files.
    if (directory.isEmpty())
        GTEST_SKIP() << "set TARVEL_SCREENSHOT_DIR to take screenshots";
    showAt(1400, 900);
    ChildConnectionPanel& panel = view->connectionPanel();
    for (const char* language : {"ja", "en"}) {
        setLanguage(language);
        for (const bool enabled : {false, true}) {
            // Typing adds to the field, and the previous round may have left an address behind.
            // Both the field and the stored value are emptied, so that each picture starts without
            // one.
            view->connectionPanel().addressField().clear();
            MonitorSettings::setParentBaseURL(*defaults, QString());
            settle();
            if (enabled)
                type(QStringLiteral("100.64.0.7"));
            // Stops before a picture is saved under a name that does not match the button's state.
            ASSERT_EQ(panel.connectButton().isAvailable(), enabled);
            // The panel's parent is photographed, so that the surface around the panel is in the
            // picture too.
            QWidget* surface = panel.parentWidget();
            const QRect area(surface->mapTo(view.get(), QPoint(0, 0)), surface->size());
            // Takes the pixels from the screen and not from a render of the widget, so it needs a
            // platform with real windows. The area is given relative to the window.
            const QPixmap shot = view->screen()->grabWindow(view->winId(), area.x(), area.y(), area.width(),
                                                            area.height());
            EXPECT_TRUE(shot.save(QDir(directory).filePath(
                QStringLiteral("connect-%1-%2.png").arg(enabled ? u"enabled" : u"disabled", QLatin1String(language)))));
        }
    }
}

TEST_F(ChildMonitorViewTest, AddressFieldShowsTheStoredAddress)
{
    showAt(1200);  // a dashboard nobody sees takes no updates
    // Nothing is typed: the address arrives through the settings store, and both the field and the
    // connect button have to follow it.
    defaults->setValue(MonitorSettings::parentBaseURLKey, QStringLiteral("100.64.0.7"));
    settle();
    EXPECT_EQ(view->connectionPanel().address(), QStringLiteral("100.64.0.7"));
    EXPECT_TRUE(view->connectionPanel().connectButton().isEnabled());
}

}  // namespace
}  // namespace tarvel
