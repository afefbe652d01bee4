/*
 * Lays out one metric as a row of icon, texts and a small history chart, and refills that row in
 * place when new figures arrive. The constructor creates the child widgets once with empty texts
 * and hands over to setMetric, so first fill and later updates take the same path. setMetric
 * compares against the stored metric and the current accessible name to skip an unchanged icon or
 * spoken text, and writes the other parts afresh on each call. The widgets have no parent at
 * creation and get one through the layouts.
 */
#include "app/dashboards/parent/MetricCard.h"

#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/DashboardLabel.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/MonitorText.h"
#include "app/dashboards/kit/RaisedActionIcon.h"
#include "app/dashboards/kit/Sparkline.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tarvel {

MetricCard::MetricCard(const Metric& metric, TarvelLocalization text, QWidget* parent)
    : EmbossedPanel(15, 18, false, new QWidget, parent),
      m_icon(new RaisedActionIcon(metric.icon)),
      m_label(new DashboardLabel(QString(), MonitorText::font(12, QFont::DemiBold), MonitorPalette::primaryText())),
      m_value(new DashboardLabel(QString(), MonitorText::font(24, QFont::DemiBold, MonitorText::Design::Rounded), metric.tint)),
      m_detail(new DashboardLabel(QString(), MonitorText::font(10, QFont::Normal, MonitorText::Design::Monospaced),
                                  MonitorPalette::secondaryText())),
      m_chart(new Sparkline({}, metric.tint))
{
    // The value may shrink to 72% of its font size, from 24 to about 17, when the text column is
    // too narrow for it.
    m_value->setMinimumScaleFactor(0.72);

    auto* row = new QHBoxLayout(content());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    auto* iconFrame = new QWidget;
    iconFrame->setFixedSize(43, 43);
    DashboardAccessibility::setDecorative(*iconFrame);
    auto* iconLayout = new QHBoxLayout(iconFrame);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addWidget(m_icon, 0, Qt::AlignCenter);
    row->addWidget(iconFrame, 0, Qt::AlignVCenter);

    // This column alone has a stretch in the row, so it takes the width that the fixed icon frame
    // and chart column leave over.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    texts->addWidget(m_label);
    texts->addWidget(m_value);
    // On its one line, a long pair of byte counts in a narrow card shrinks as the value does
    // before it loses its unit.
    m_detail->setMinimumScaleFactor(0.72);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    row->addSpacing(4);  // the flexible gap before the chart is at least this wide

    const QFont small = MonitorText::font(8, QFont::Medium);
    const QFont smallMono = MonitorText::font(8, QFont::Medium, MonitorText::Design::Monospaced);
    auto* chart = new QWidget;
    // The fixed width keeps the chart from moving when the texts change length. The chart itself
    // is 120 wide and right-aligned, which leaves 6 of the 126 free on its left.
    chart->setFixedWidth(126);
    auto* chartColumn = new QVBoxLayout(chart);
    chartColumn->setContentsMargins(0, 0, 0, 0);
    chartColumn->setSpacing(4);
    auto* caption = new DashboardLabel(text.localized(QStringLiteral("60秒の推移")), small, MonitorPalette::secondaryText());
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    chartColumn->addWidget(caption);
    m_chart->setFixedSize(120, 50);
    chartColumn->addWidget(m_chart, 0, Qt::AlignRight);
    auto* ends = new QHBoxLayout;
    ends->setSpacing(0);
    ends->addWidget(new DashboardLabel(text.localized(QStringLiteral("過去")), smallMono, MonitorPalette::secondaryText()));
    ends->addStretch(1);
    auto* now = new DashboardLabel(text.localized(QStringLiteral("現在")), smallMono, MonitorPalette::secondaryText());
    now->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ends->addWidget(now);
    chartColumn->addLayout(ends);
    row->addWidget(chart, 0, Qt::AlignVCenter);

    DashboardAccessibility::setReadingStop(*this);
    // Last, because it writes to the labels and the chart. m_metric is still default-constructed
    // here, so a non-empty icon name counts as changed and is set once more.
    setMetric(metric);
}

void MetricCard::setMetric(const Metric& metric)
{
    // Compared before m_metric is overwritten below; afterwards the two would be equal and a new
    // icon would not reach the widget.
    if (metric.icon != m_metric.icon)
        m_icon->setIcon(metric.icon);
    m_metric = metric;
    m_label->setText(metric.label);
    // The figures with their label: a reader that speaks the focused card says them.
    // Told to assistive technology only when it changes, every two seconds at most.
    if (const QString name = metric.spoken.isEmpty() ? metric.label : metric.spoken; name != accessibleName())
        setAccessibleName(name);
    m_chart->setAccessibleName(metric.trend);
    m_value->setText(metric.value);
    // The tint is set again along with the text because a kept card can be handed a different
    // metric, and value and chart must change colour together.
    m_value->setColor(metric.tint);
    m_detail->setText(metric.detail);
    m_chart->setTint(metric.tint);
    m_chart->setValues(metric.values);
}

// Read back from the label, not from m_metric.
QString MetricCard::valueText() const { return m_value->text(); }
QString MetricCard::detailText() const { return m_detail->text(); }

}  // namespace tarvel
