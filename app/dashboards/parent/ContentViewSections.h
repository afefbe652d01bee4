#pragma once

class QWidget;

namespace tarvel {

class ContentView;

// The sections of the parent dashboard that live in files of their own. ContentView calls
// each maker once, with itself as the parent, and places the result in every arrangement:
//   - systemOverviewCard, metricsGrid, aiApplicationSection: the overview column, in this order
//     (wide: the scrolling centre column; medium: one stack; compact: straight in the page);
//   - eventsPanel: right column 320 wide (wide), or below the overview at least 420 high;
//   - footer: the last row of every arrangement.
// A section reads what it shows from the view (snapshot(), metrics(), localMachine(),
// localization(), sources()) and re-reads it on ContentView::contentChanged().
struct ContentViewSections {
    static QWidget* makeSystemOverviewCard(ContentView& view);
    static QWidget* makeMetricsGrid(ContentView& view);
    static QWidget* makeAIApplicationSection(ContentView& view);
    static QWidget* makeEventsPanel(ContentView& view);
    static QWidget* makeFooter(ContentView& view);
};

}  // namespace tarvel
