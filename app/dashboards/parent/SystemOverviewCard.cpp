/*
 * Presents one machine's snapshot as a header with name, state, chips and a CPU gauge, above a
 * grid of headline figures. The header exists in a wide and a narrow arrangement that are both
 * filled on each update, so a switch between them on resize needs no new data. The static chips
 * and stats turn the snapshot into ordered lists, and setValues hands their entries to widgets by
 * position, so the widget counts in the constructors must match the list lengths. The same figures
 * are then joined into the spoken name of the card.
 */
#include "app/dashboards/parent/SystemOverviewCard.h"

#include "app/core/texts/ValueFormatters.h"
#include "app/dashboards/kit/AdaptiveGridLayout.h"
#include "app/dashboards/kit/FlowLayout.h"
#include "app/dashboards/kit/CircularGauge.h"
#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/parent/ContentViewFormatters.h"
#include "app/dashboards/kit/DashboardLabel.h"
#include "app/dashboards/kit/EmbossedSurface.h"
#include "app/dashboards/kit/EmbossedSurfaceWidget.h"
#include "app/dashboards/kit/FirstFittingLayout.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/MonitorText.h"
#include "app/dashboards/kit/StatusDot.h"
#include "app/dashboards/kit/SymbolView.h"
#include "app/dashboards/kit/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tarvel {

namespace {

// A label and a value on a faint capsule.
class InfoChip : public QWidget {
public:
    // The label keeps to the top so that it stays level with the first line when the value wraps
    // onto several. The value has the row's only stretch and so gets the width left beside the
    // label.
    InfoChip()
        : m_label(new DashboardLabel(QString(), MonitorText::font(10, QFont::Medium), MonitorPalette::secondaryText())),
          m_value(new DashboardLabel(QString(), MonitorText::font(10, QFont::Medium), MonitorPalette::primaryText()))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // A value too long for its column (a processor's full name) wraps inside the capsule.
        m_value->setMaximumLines(0);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(9, 5, 9, 5);
        row->setSpacing(6);
        row->addWidget(m_label, 0, Qt::AlignTop);
        row->addWidget(m_value, 1);
    }

    void setChip(const SystemOverviewCard::Chip& chip)
    {
        m_label->setText(chip.label);
        m_value->setText(chip.value);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        // A radius of half the height makes the ends round: a chip 24 high gets a radius of 12.
        // The radius grows with the height when the value wraps.
        painter.fillPath(EmbossedSurface::continuousRoundedRect(r, r.height() / 2), MonitorPalette::subtleFill());
    }

private:
    DashboardLabel* m_label;
    DashboardLabel* m_value;
};

// The square tile with the processor symbol.
class SymbolTile : public EmbossedSurfaceWidget {
public:
    // The symbol size is kept apart from the tile size because the two arrangements pair them
    // differently: 88 with 31 in the wide one, 72 with 27 in the narrow one.
    SymbolTile(int size, double cornerRadius, double symbolSize)
        : EmbossedSurfaceWidget(cornerRadius, MonitorPalette::controlFill()), m_symbolSize(symbolSize)
    {
        setFixedSize(size, size);
        DashboardAccessibility::setDecorative(*this);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The surface has to be painted first, or it would cover the symbol. The base call also
        // finishes with its own painter before a second one is opened on the same widget.
        EmbossedSurfaceWidget::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(painter, QRectF(rect()), QStringLiteral("cpu"), m_symbolSize, QFont::Light,
                       MonitorPalette::primaryText());
    }

private:
    double m_symbolSize;
};

}  // namespace

// One arrangement of the card's header: the wide row or the narrow block.
class OverviewHeader : public QWidget {
public:
    // Both arrangements use the same title block, chips and gauge, and differ only in sizes and in
    // where these go. The parts are created without a parent and are taken over by this widget
    // once their layout is attached to it, which happens in either branch below.
    OverviewHeader(bool wide, const TarvelLocalization& text)
        : m_dot(new StatusDot(9)),
          m_status(new DashboardLabel(QString(), MonitorText::font(12, QFont::DemiBold), QColor())),
          m_name(new DashboardLabel(QString(), MonitorText::font(27, QFont::DemiBold, MonitorText::Design::Rounded), MonitorPalette::primaryText())),
          m_gauge(new CircularGauge(0, text.localized(QStringLiteral("CPU使用率")), text))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // A long machine name may shrink to 72% of its font size, from 27 to about 19.
        m_name->setMinimumScaleFactor(0.72);

        auto* title = new QVBoxLayout;
        title->setSpacing(8);
        auto* status = new QHBoxLayout;
        status->setSpacing(8);
        status->addWidget(m_dot, 0, Qt::AlignVCenter);
        status->addWidget(m_status, 0, Qt::AlignVCenter);
        status->addStretch(1);
        title->addLayout(status);
        title->addWidget(m_name);

        auto* chips = new QWidget;
        // Each capsule as wide as its text asks, wrapping only when a row cannot hold it.
        auto* chipGrid = new FlowLayout(8, 8, chips);
        // Three chips for the three entries that SystemOverviewCard::chips returns; an entry added
        // there needs another chip here to be seen.
        for (int i = 0; i < 3; ++i) {
            m_chips << new InfoChip;
            chipGrid->addWidget(m_chips.last());
        }

        const int gaugeSize = wide ? 100 : 82;
        m_gauge->setFixedSize(gaugeSize, gaugeSize);
        // In the wide row the chips sit under the title, between tile and gauge. In the narrow
        // block they move below the row and get its full width, which leaves the title more room
        // beside the smaller tile and gauge.
        if (wide) {
            auto* row = new QHBoxLayout(this);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(18);
            row->addWidget(new SymbolTile(88, 28, 31), 0, Qt::AlignVCenter);
            auto* middle = new QVBoxLayout;
            middle->setSpacing(8);
            middle->addLayout(title);
            middle->addWidget(chips);
            row->addLayout(middle, 1);
            row->addWidget(m_gauge, 0, Qt::AlignVCenter);
        } else {
            auto* block = new QVBoxLayout(this);
            block->setContentsMargins(0, 0, 0, 0);
            block->setSpacing(12);
            auto* row = new QHBoxLayout;
            row->setSpacing(14);
            row->addWidget(new SymbolTile(72, 24, 27), 0, Qt::AlignVCenter);
            row->addLayout(title, 1);
            row->addWidget(m_gauge, 0, Qt::AlignVCenter);
            block->addLayout(row);
            block->addWidget(chips);
        }
    }

    void setValues(const QString& machineName, const LocalMonitorSnapshot& snapshot, const TarvelLocalization& text)
    {
        // An unavailable snapshot counts as waiting for a connection, so it takes the warning
        // colour and not the critical one. Dot and text share the colour.
        const QColor color = snapshot.isAvailable ? MonitorPalette::normal() : MonitorPalette::warning();
        m_dot->setColor(color);
        m_status->setColor(color);
        m_status->setText(text.localized(snapshot.isAvailable ? QStringLiteral("監視中") : QStringLiteral("接続待ち")));
        m_name->setText(machineName);
        const QList<SystemOverviewCard::Chip> values = SystemOverviewCard::chips(snapshot, text);
        // Entries are matched to chips by position, and the double bound stops at the shorter
        // list.
        for (qsizetype i = 0; i < values.size() && i < m_chips.size(); ++i)
            m_chips[i]->setChip(values[i]);
        // The gauge gets the raw usage; the percentage among the headline figures is formatted
        // separately in stats().
        m_gauge->setValue(snapshot.cpuUsage);
    }

    QString statusText() const { return m_status->text(); }

private:
    StatusDot* m_dot;
    DashboardLabel* m_status;
    DashboardLabel* m_name;
    QList<InfoChip*> m_chips;
    CircularGauge* m_gauge;
};

// A headline figure: symbol and label, the value with its unit, and a detail line.
class OverviewStat : public QWidget {
public:
    // The texts and the icon name start empty and come in through setStat. The icon row, the value
    // row and the detail line are stacked with a spacing of 5.
    OverviewStat()
        : m_icon(new SymbolView(QString(), 11, QFont::Medium, MonitorPalette::secondaryText())),
          m_label(new DashboardLabel(QString(), MonitorText::font(11, QFont::Medium), MonitorPalette::secondaryText())),
          m_value(new DashboardLabel(QString(), MonitorText::font(21, QFont::DemiBold, MonitorText::Design::Rounded), MonitorPalette::primaryText())),
          m_unit(new DashboardLabel(QString(), MonitorText::font(10, QFont::Medium, MonitorText::Design::Monospaced),
                                    MonitorPalette::secondaryText())),
          m_detail(new DashboardLabel(QString(), MonitorText::font(9, QFont::Normal, MonitorText::Design::Monospaced),
                                      MonitorPalette::secondaryText()))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(5);
        auto* label = new QHBoxLayout;
        label->setSpacing(5);
        label->addWidget(m_icon, 0, Qt::AlignVCenter);
        label->addWidget(m_label, 1, Qt::AlignVCenter);
        column->addLayout(label);
        auto* value = new QHBoxLayout;
        value->setSpacing(4);
        value->addWidget(m_value, 0, Qt::AlignBottom);
        // The unit sits on the value's baseline.
        const int drop = QFontMetrics(m_value->font()).descent() - QFontMetrics(m_unit->font()).descent();
        // Both labels are aligned to the bottom, so the larger font's deeper descent would put its
        // baseline higher. With descents of 5 and 2 the unit gets a bottom margin of 3, which
        // lifts it to the same baseline. A unit font with the deeper descent would give a negative
        // margin, hence the lower bound of 0.
        m_unit->setContentsMargins(0, 0, 0, std::max(0, drop));
        value->addWidget(m_unit, 0, Qt::AlignBottom);
        // The stretch takes the spare width, so the unit stays next to the value and does not
        // drift to the right edge.
        value->addStretch(1);
        column->addLayout(value);
        column->addWidget(m_detail);
    }

    void setStat(const SystemOverviewCard::Stat& stat)
    {
        // Kept whole so that shownStats() can return the entry without reassembling it from the
        // labels.
        m_stat = stat;
        m_icon->setName(stat.icon);
        m_label->setText(stat.label);
        m_value->setText(stat.value);
        m_unit->setText(stat.unit);
        // A hidden unit drops out of the row together with the spacing before it. The visibility
        // is set on each call because the same cell may get a unit later.
        m_unit->setVisible(!stat.unit.isEmpty());
        m_detail->setText(stat.detail);
    }

    const SystemOverviewCard::Stat& stat() const { return m_stat; }

private:
    SymbolView* m_icon;
    DashboardLabel* m_label;
    DashboardLabel* m_value;
    DashboardLabel* m_unit;
    DashboardLabel* m_detail;
    SystemOverviewCard::Stat m_stat;
};

// The order here is the order on screen, since the header fills its chips by index. The values are
// passed on as the snapshot holds them, without regard to its availability.
QList<SystemOverviewCard::Chip> SystemOverviewCard::chips(const LocalMonitorSnapshot& snapshot,
                                                          const TarvelLocalization& text)
{
    return {
        {text.localized(QStringLiteral("ホスト")), snapshot.hostName},
        {text.localized(QStringLiteral("OS")), snapshot.operatingSystem},
        {text.localized(QStringLiteral("CPU")), snapshot.processorName},
    };
}

// Returns five entries in display order, one for each cell the constructor makes. Usage, memory,
// storage and uptime pass the availability to their formatters, which decide what an unavailable
// figure looks like. The update interval is a constant text that no snapshot changes, and the only
// entry with a unit; the others leave it empty, so their cells hide the unit label.
QList<SystemOverviewCard::Stat> SystemOverviewCard::stats(const LocalMonitorSnapshot& s, const TarvelLocalization& text)
{
    using F = ContentViewFormatters;
    const bool available = s.isAvailable;
    return {
        {QStringLiteral("cpu"), text.localized(QStringLiteral("CPU使用率")), F::formatPercent(s.cpuUsage, available),
         QString(), text.localizedFormat(QStringLiteral("論理コア: %@"), {QString::number(s.cpuCount)})},
        {QStringLiteral("memorychip"), text.localized(QStringLiteral("メモリ使用率")),
         F::formatPercent(s.memoryFraction(), available), QString(), F::formatBinaryBytes(s.memoryTotalBytes)},
        {QStringLiteral("internaldrive"), text.localized(QStringLiteral("ストレージ")),
         F::formatPercent(s.storageFraction(), available), QString(), text.localized(QStringLiteral("システムディスク"))},
        {QStringLiteral("clock"), text.localized(QStringLiteral("稼働時間")), F::formatUptime(s.uptime, available),
         QString(), text.localized(QStringLiteral("システム起動から"))},
        {QStringLiteral("arrow.triangle.2.circlepath"), text.localized(QStringLiteral("更新間隔")), QStringLiteral("2"),
         text.localized(QStringLiteral("秒")), text.localized(QStringLiteral("メモリ上のみ保持"))},
    };
}

// Both headers are created up front and live as long as the card. They receive the localization
// here for the gauge's title and again with each setValues for the other texts.
SystemOverviewCard::SystemOverviewCard(TarvelLocalization text, QWidget* parent)
    : EmbossedPanel(20, 20, false, new QWidget, parent),
      m_text(text),
      m_wide(new OverviewHeader(true, text)),
      m_narrow(new OverviewHeader(false, text))
{
    auto* column = new QVBoxLayout(content());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    auto* header = new QWidget;
    auto* fitting = new FirstFittingLayout(header);
    // The wide header is offered before the narrow one; the order of these two calls matters to a
    // layout that looks for the first alternative that fits.
    fitting->addAlternative(m_wide);
    fitting->addAlternative(m_narrow);
    column->addWidget(header);

    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    // Without this a plain QWidget leaves its background unpainted, and the line would not show.
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, MonitorPalette::divider());
    divider->setPalette(palette);
    DashboardAccessibility::setDecorative(*divider);
    column->addWidget(divider);

    auto* stats = new QWidget;
    auto* grid = new AdaptiveGridLayout(135, 12, 14, stats);
    // Five cells to match the entries of stats(). Surplus entries would be left out, and surplus
    // cells would stay empty.
    for (int i = 0; i < 5; ++i) {
        m_stats << new OverviewStat;
        grid->addWidget(m_stats.last());
    }
    column->addWidget(stats);

    DashboardAccessibility::setReadingStop(*this);
    // Runs once the headers and cells exist, and puts the labels and the waiting or monitoring
    // state in place before the first real snapshot, with an empty machine name.
    setValues(QString(), LocalMonitorSnapshot());
}

void SystemOverviewCard::setValues(const QString& machineName, const LocalMonitorSnapshot& snapshot)
{
    // Both headers are filled whichever one is showing, because a resize may swap them without a
    // call to this method. This also has to come before the spoken name is built, as statusText()
    // reads the state back from the wide header.
    m_wide->setValues(machineName, snapshot, m_text);
    m_narrow->setValues(machineName, snapshot, m_text);
    const QList<Stat> values = stats(snapshot, m_text);
    for (qsizetype i = 0; i < values.size() && i < m_stats.size(); ++i)
        m_stats[i]->setStat(values[i]);
    // The machine's name heads the card, its state and figures follow: a reader that speaks
    // the focused card says them. Told only when it changes, every two seconds at most.
    QStringList spoken{machineName, statusText()};
    // A unit is joined to its value with a space first, so the update interval passes "2" and its
    // unit as a single argument. Entries without a unit pass the value alone, which avoids a
    // trailing space.
    for (const Stat& stat : values)
        spoken << m_text.localizedFormat(QStringLiteral("%@ %@"),
                                         {stat.label, stat.unit.isEmpty() ? stat.value : stat.value + u' ' + stat.unit});
    // The name is rebuilt on each call but set only if its wording changed, so a snapshot that
    // formats to the same figures is not announced again.
    if (const QString name = DashboardAccessibility::joined(spoken, m_text); name != accessibleName())
        setAccessibleName(name);
}

// Either header would give the same answer, since setValues fills both from one snapshot; the wide
// one is read even while the narrow one is showing.
QString SystemOverviewCard::statusText() const { return m_wide->statusText(); }

// Collects the entries last given to the cells, in display order, so the result reflects what
// setValues delivered and not a fresh calculation.
QList<SystemOverviewCard::Stat> SystemOverviewCard::shownStats() const
{
    QList<Stat> result;
    for (const OverviewStat* stat : m_stats)
        result << stat->stat();
    return result;
}

// isHidden() looks at the header's own hidden flag. isVisible() would also be false while the card
// or its window is not yet on screen, and so could not tell the arrangements apart then.
bool SystemOverviewCard::showsWideHeader() const { return !m_wide->isHidden(); }

}  // namespace tarvel
