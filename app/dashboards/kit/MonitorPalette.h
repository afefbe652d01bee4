#pragma once

#include <QColor>
#include <QPalette>

namespace tarvel {

enum class EventLevel;
enum class MemoryPressureState;

// The fixed colours every screen draws with: a dark blue-grey base, raised fills, three text
// tones and the three state colours. They never follow the desktop theme. Each colour is built
// once on first use and shared afterwards.
struct MonitorPalette {
    static const QColor& glow();                // radial glow of the dashboard backgrounds
    static const QColor& base();                // window background, panels, pills, machine rows
    static const QColor& columnBackground();    // centre column of the wide layout
    static const QColor& eventSurfaceTop();     // event-row gradient start
    static const QColor& eventSurfaceBottom();  // event-row gradient end
    static const QColor& raisedFill();          // disc of a raised action icon
    static const QColor& subtleFill();          // white at 0.035: chips, summaries, list rows
    static const QColor& controlFill();         // buttons, tiles, pickers, pills
    static const QColor& selection();           // selected row at 0.95 opacity
    static const QColor& divider();             // white at 0.11
    static const QColor& track();               // white at 0.07: empty part of gauges and bars
    static const QColor& primaryText();
    static const QColor& secondaryText();
    static const QColor& tertiaryText();
    static const QColor& accent();
    static const QColor& brightAccent();
    static const QColor& normal();    // green
    static const QColor& warning();   // orange
    static const QColor& critical();  // red

    // The tints of the parent dashboard's metric list: CPU and memory, storage, network.
    static const QColor& metricBlue();
    static const QColor& metricGreen();
    static const QColor& metricCyan();
    // Text and symbols on an accent fill (the popover's open button).
    static const QColor& onAccent();

    // The desktop's own colours in its dark appearance, for what follows the system's look
    // rather than the dashboards': the tray item and the settings sheet.
    static const QColor& systemGreen();           // status dot: normal
    static const QColor& systemYellow();          // status dot: warning
    static const QColor& systemRed();             // status dot: critical
    static const QColor& systemBlue();            // highlighted control
    static const QColor& systemLabel();           // text
    static const QColor& systemSecondaryLabel();  // secondary text; status dot: disconnected
    static const QColor& systemBackground();      // sheet
    static const QColor& systemGroupedFill();     // a group of rows on the sheet
    static const QColor& systemFill();            // buttons
    static const QColor& systemControl();         // check boxes, segments
    static const QColor& systemControlHover();
    static const QColor& systemControlSelected();
    static const QColor& trayGlyph();             // the tray symbol, light for dark panels
    static const QColor& trayDotRim();            // the dark outline of the tray symbol and its dot

    // An sRGB colour from components 0–1.
    static QColor rgb(double red, double green, double blue, double opacity = 1.0);
    // The colour with its opacity multiplied by the given factor.
    static QColor withOpacity(const QColor& colour, double opacity);
    // The straight mix of two colours, every component alpha included: t = 0 gives `from`,
    // t = 1 gives `to`.
    static QColor mix(const QColor& from, const QColor& to, double t);

    // The state colour of an event level: info normal, warning warning, critical critical.
    static const QColor& forEventLevel(EventLevel level);
    // The state colour of a memory pressure, in the same three steps.
    static const QColor& forMemoryPressure(MemoryPressureState pressure);

    // A dark widget palette from these colours, for screens that must look the same whatever
    // the desktop theme is.
    static QPalette widgetPalette();
    // The same from the system colours, for the settings sheet.
    static QPalette systemPalette();
};

}  // namespace tarvel
