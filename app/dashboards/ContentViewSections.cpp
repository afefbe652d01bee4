/*
 * Supplies a ContentView's sections as embossed panels that hold a localized title and no other
 * content. Each factory hands the shared helper its own localization key, padding, corner radius
 * and minimum height, so the sections differ in those values alone. The title text is looked up
 * once, when the panel is built.
 */
#include "app/dashboards/ContentViewSections.h"

#include "app/dashboards/ContentView.h"
#include "app/dashboards/EmbossedPanel.h"
#include "app/dashboards/MonitorPalette.h"
#include "app/dashboards/MonitorText.h"

#include <QLabel>

namespace tarvel {
namespace {

// A titled panel standing in for a section until its own view exists.
QWidget* placeholder(ContentView& view, const QString& key, double padding, double radius, int minimumHeight)
{
    auto* title = MonitorText::label(view.localization().localized(key), 15, QFont::DemiBold,
                                     MonitorPalette::primaryText());
    auto* panel = new EmbossedPanel(padding, radius, title, &view);
    // A minimum of 0 sets no floor of its own, so such a panel can shrink to what its layout asks
    // for.
    panel->setMinimumHeight(minimumHeight);
    return panel;
}

}  // namespace

QWidget* ContentViewSections::makeSystemOverviewCard(ContentView& view)
{
    return placeholder(view, QStringLiteral("ホスト"), 20, 20, 220);
}

QWidget* ContentViewSections::makeMetricsGrid(ContentView& view)
{
    return placeholder(view, QStringLiteral("CPU使用率"), 15, 18, 160);
}

QWidget* ContentViewSections::makeAIApplicationSection(ContentView& view)
{
    return placeholder(view, QStringLiteral("起動中のAI"), 16, 18, 160);
}

QWidget* ContentViewSections::makeEventsPanel(ContentView& view)
{
    return placeholder(view, QStringLiteral("イベント"), 16, 20, 0);
}

QWidget* ContentViewSections::makeFooter(ContentView& view)
{
    return placeholder(view, QStringLiteral("ローカル監視"), 11, 15, 0);
}

}  // namespace tarvel
