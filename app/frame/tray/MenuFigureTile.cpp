/*
 * Builds a tile as a column of heading, value, bar and detail line, and refills it through set.
 * One tint colours both the value and the bar. The heading doubles as the tile's accessible name,
 * from which the bar's name is made again at each update.
 */
#include "app/frame/tray/MenuFigureTile.h"

#include "app/dashboards/kit/DashboardLabel.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/MonitorText.h"
#include "app/frame/tray/CapsuleBar.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tarvel {

MenuFigureTile::MenuFigureTile(const QString& title, QWidget* parent)
    : RoundedFill(MonitorPalette::controlFill(), 12, parent)
{
    setMinimumHeight(88);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    auto* heading = new DashboardLabel(title, MonitorText::font(9, QFont::Medium), MonitorPalette::secondaryText());
    heading->setMinimumScaleFactor(0.75);
    m_value = MonitorText::label(QString(), 15, QFont::DemiBold, MonitorPalette::accent());
    m_detail = new DashboardLabel(QString(), MonitorText::font(9, QFont::Medium), MonitorPalette::secondaryText());
    m_detail->setMinimumScaleFactor(0.7);
    column->addWidget(heading);
    column->addWidget(m_value);
    column->addWidget(m_bar = new CapsuleBar);
    column->addWidget(m_detail);
    // Takes up the spare height, so the rows stay together at the top when the tile is taller than
    // they need.
    column->addStretch();
    // set reads this name back to build the bar's, so it has to stay the bare title.
    setAccessibleName(title);
    m_bar->setAccessibleName(title);
}

void MenuFigureTile::set(const QString& valueText, const QString& detailText, double progress, const QColor& tint)
{
    m_value->setText(valueText);
    MonitorText::setColour(*m_value, tint);
    m_detail->setText(detailText);
    m_bar->set(progress, tint);
    // The figure and its detail are read from the tile's own texts, once.
    m_bar->setAccessibleName(accessibleName() + u' ' + valueText);
}

}  // namespace tarvel
