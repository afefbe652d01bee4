/*
 * Shows three counts side by side, for running, warning and critical, separated by thin dividers.
 * counts derives the numbers from one snapshot and one period health, and setValues writes them
 * with their localized labels into the three cells. The cell order is fixed by the constructor,
 * and setValues and callers of cell() rely on the same indexes: 0 running, 1 warning, 2 critical.
 */
#include "app/dashboards/parent/StatusSummary.h"

#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/MonitorText.h"
#include "app/dashboards/kit/SymbolView.h"

#include <QBoxLayout>
#include <QLabel>

namespace tarvel {

// The texts start empty and are filled by setValues. The equal stretches on both sides keep symbol
// and number centred as a pair when the number changes width.
SummaryValue::SummaryValue(const QString& icon, const QColor& colour, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* figure = new QHBoxLayout;
    figure->setSpacing(5);
    figure->addStretch();
    figure->addWidget(new SymbolView(icon, 13, QFont::DemiBold, colour, this));
    m_value = MonitorText::label(QString(), 20, QFont::DemiBold, colour, this, MonitorText::Design::Rounded);
    figure->addWidget(m_value);
    figure->addStretch();
    layout->addLayout(figure);
    m_label = MonitorText::label(QString(), 10, QFont::Medium, MonitorPalette::secondaryText(), this);
    m_label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_label);
}

void SummaryValue::setValues(const QString& value, const QString& label)
{
    m_value->setText(value);
    m_label->setText(label);
}

QString SummaryValue::value() const { return m_value->text(); }
QString SummaryValue::label() const { return m_label->text(); }

// There is one snapshot, so each count is 0 or 1. Warning and critical exclude each other, but
// running is independent of both: an available machine in a critical period gives 1, 0, 1.
StatusSummary::Counts StatusSummary::counts(const LocalMonitorSnapshot& snapshot, LocalMonitorHealth periodHealth)
{
    return {snapshot.isAvailable ? 1 : 0, periodHealth == LocalMonitorHealth::warning ? 1 : 0,
            periodHealth == LocalMonitorHealth::critical ? 1 : 0};
}

StatusSummary::StatusSummary(TarvelLocalization text, QWidget* parent)
    : EmbossedSurfaceWidget(16, MonitorPalette::subtleFill(), parent), m_text(text)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 13, 0, 13);
    layout->setSpacing(0);
    m_cells[0] = new SummaryValue(QStringLiteral("checkmark.circle"), MonitorPalette::normal(), this);
    m_cells[1] = new SummaryValue(QStringLiteral("exclamationmark.triangle"), MonitorPalette::warning(), this);
    m_cells[2] = new SummaryValue(QStringLiteral("xmark.circle"), MonitorPalette::critical(), this);
    // A divider goes before the second and third cell only. The cells share the same stretch,
    // which divides the remaining width among them.
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            auto* divider = new QWidget(this);
            divider->setFixedSize(1, 40);
            DashboardAccessibility::setDecorative(*divider);
            // A plain QWidget does not paint its palette's window colour unless this is set, and
            // the divider would stay invisible.
            divider->setAutoFillBackground(true);
            QPalette palette = divider->palette();
            palette.setColor(QPalette::Window, MonitorPalette::divider());
            divider->setPalette(palette);
            layout->addWidget(divider, 0, Qt::AlignVCenter);
        }
        layout->addWidget(m_cells[i], 1);
    }
    // Spare height in the parent goes elsewhere; the strip stays at the height its layout asks
    // for.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Needs the three cells to exist. It gives them labels and numbers before the first real
    // snapshot arrives.
    setValues(LocalMonitorSnapshot(), LocalMonitorHealth::normal);
}

void StatusSummary::setValues(const LocalMonitorSnapshot& snapshot, LocalMonitorHealth periodHealth)
{
    const Counts c = counts(snapshot, periodHealth);
    m_cells[0]->setValues(QString::number(c.running), m_text.localized(QStringLiteral("稼働中")));
    m_cells[1]->setValues(QString::number(c.warning), m_text.localized(QStringLiteral("警告")));
    m_cells[2]->setValues(QString::number(c.critical), m_text.localized(QStringLiteral("異常")));
}

}  // namespace tarvel
