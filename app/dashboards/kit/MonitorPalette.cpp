/*
 * Supplies the fixed colours and the widget palettes built from them. A macro near the end turns
 * each named colour into an accessor holding a function-local static, and the state lookups hand
 * out references to those same objects. The two palette builders read the accessors and return a
 * new QPalette by value, one from the dashboard colours and one from the system colours.
 */
#include "app/dashboards/kit/MonitorPalette.h"

#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/events/MonitorEvent.h"

namespace tarvel {

QColor MonitorPalette::rgb(double red, double green, double blue, double opacity)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(opacity));
}

QColor MonitorPalette::withOpacity(const QColor& colour, double opacity)
{
    QColor result = colour;
    // Scales the alpha the colour already has instead of replacing it: 0.07 with a factor of 0.5
    // becomes 0.035, and an opaque colour ends at the factor itself. The product has to stay
    // within 0 and 1, the range QColor takes for alpha.
    result.setAlphaF(float(colour.alphaF() * opacity));
    return result;
}

QColor MonitorPalette::mix(const QColor& from, const QColor& to, double t)
{
    // Each component moves the fraction t of the way, so red going from 0.2 to 0.6 at t = 0.25
    // gives 0.2 + 0.4 × 0.25 = 0.3. Nothing clamps t here, so callers keep it within 0 and 1. The
    // colour is not weighted by alpha, so a fully transparent end still lends its hue.
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

const QColor& MonitorPalette::forEventLevel(EventLevel level)
{
    // Without a default case, a compiler that checks switches over enums can point out an
    // enumerator added later. Such a value would get the normal colour, as info does.
    switch (level) {
    case EventLevel::warning: return warning();
    case EventLevel::critical: return critical();
    case EventLevel::info: break;
    }
    return normal();
}

const QColor& MonitorPalette::forMemoryPressure(MemoryPressureState pressure)
{
    switch (pressure) {
    case MemoryPressureState::warning: return warning();
    case MemoryPressureState::critical: return critical();
    case MemoryPressureState::normal: break;
    }
    return normal();
}

QPalette MonitorPalette::widgetPalette()
{
    QPalette p;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        // Window, field and button text dim when disabled; highlighted, tooltip and bright text
        // keep the primary tone in all three groups.
        const QColor text = disabled ? tertiaryText() : primaryText();
        p.setColor(group, QPalette::Window, base());
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, controlFill());
        p.setColor(group, QPalette::AlternateBase, raisedFill());
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::PlaceholderText, secondaryText());
        p.setColor(group, QPalette::Button, controlFill());
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, primaryText());
        p.setColor(group, QPalette::Highlight, selection());
        p.setColor(group, QPalette::HighlightedText, primaryText());
        p.setColor(group, QPalette::ToolTipBase, controlFill());
        p.setColor(group, QPalette::ToolTipText, primaryText());
        p.setColor(group, QPalette::Link, accent());
        // The bevel roles run from light to dark through the same blue-grey family, red falling
        // from 0.22 to 0.21, 0.165 and 0.13 before black, so frames a style draws fit the fills.
        p.setColor(group, QPalette::Light, raisedFill());
        p.setColor(group, QPalette::Midlight, controlFill());
        p.setColor(group, QPalette::Mid, columnBackground());
        p.setColor(group, QPalette::Dark, eventSurfaceBottom());
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    return p;
}

QPalette MonitorPalette::systemPalette()
{
    QPalette p;
    // Without a group argument, setColor writes the role for the active, inactive and disabled
    // groups at once.
    p.setColor(QPalette::Window, systemBackground());
    p.setColor(QPalette::WindowText, systemLabel());
    p.setColor(QPalette::Base, systemControl());  // stands out from the groups: check boxes
    p.setColor(QPalette::AlternateBase, systemFill());
    p.setColor(QPalette::Text, systemLabel());
    p.setColor(QPalette::Button, systemFill());
    p.setColor(QPalette::ButtonText, systemLabel());
    p.setColor(QPalette::BrightText, systemLabel());
    p.setColor(QPalette::Highlight, systemBlue());
    p.setColor(QPalette::HighlightedText, systemLabel());
    p.setColor(QPalette::ToolTipBase, systemGroupedFill());
    p.setColor(QPalette::ToolTipText, systemLabel());
    p.setColor(QPalette::PlaceholderText, systemSecondaryLabel());
    // The bevel tones the style draws frames with, around the control grey.
    p.setColor(QPalette::Light, QColor(80, 80, 84));
    p.setColor(QPalette::Midlight, QColor(68, 68, 72));
    p.setColor(QPalette::Mid, QColor(50, 50, 54));
    p.setColor(QPalette::Dark, QColor(20, 20, 22));
    p.setColor(QPalette::Shadow, Qt::black);
    // Has to come after the calls above: setting one of these three roles for all groups later
    // would overwrite its disabled colour again.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, systemSecondaryLabel());
    return p;
}

// Each use defines one accessor. The variadic part takes three components, or four with an
// opacity, and an argument that is itself a macro yielding three values is expanded before it
// reaches rgb. The local static is initialised once even when threads race for the first call, so
// callers can keep the returned reference while the program runs.
#define TARVEL_PALETTE_COLOUR(name, ...)             \
    const QColor& MonitorPalette::name()             \
    {                                                \
        static const QColor colour = rgb(__VA_ARGS__); \
        return colour;                               \
    }

// Components are fractions from 0 to 1; where the fourth is left out, rgb's default makes the
// colour opaque.
TARVEL_PALETTE_COLOUR(glow, 0.28, 0.38, 0.50)
TARVEL_PALETTE_COLOUR(base, 0.18, 0.23, 0.30)
TARVEL_PALETTE_COLOUR(columnBackground, 0.165, 0.215, 0.28)
TARVEL_PALETTE_COLOUR(eventSurfaceTop, 0.15, 0.20, 0.26)
TARVEL_PALETTE_COLOUR(eventSurfaceBottom, 0.13, 0.18, 0.24)
TARVEL_PALETTE_COLOUR(raisedFill, 0.22, 0.285, 0.35)
TARVEL_PALETTE_COLOUR(subtleFill, 1.0, 1.0, 1.0, 0.035)
TARVEL_PALETTE_COLOUR(controlFill, 0.21, 0.27, 0.34)
TARVEL_PALETTE_COLOUR(selection, 0.2, 0.31, 0.41, 0.95)
TARVEL_PALETTE_COLOUR(divider, 1.0, 1.0, 1.0, 0.11)
TARVEL_PALETTE_COLOUR(track, 1.0, 1.0, 1.0, 0.07)
TARVEL_PALETTE_COLOUR(primaryText, 0.89, 0.92, 0.96)
TARVEL_PALETTE_COLOUR(secondaryText, 0.57, 0.63, 0.70)
TARVEL_PALETTE_COLOUR(tertiaryText, 0.42, 0.47, 0.54)
TARVEL_PALETTE_COLOUR(accent, 0.29, 0.68, 0.95)
TARVEL_PALETTE_COLOUR(brightAccent, 0.22, 0.75, 0.96)
TARVEL_PALETTE_COLOUR(normal, 0.35, 0.82, 0.39)
TARVEL_PALETTE_COLOUR(warning, 1.0, 0.68, 0.18)
TARVEL_PALETTE_COLOUR(critical, 1.0, 0.36, 0.34)

TARVEL_PALETTE_COLOUR(metricBlue, 0.25, 0.72, 0.95)
TARVEL_PALETTE_COLOUR(metricGreen, 0.40, 0.80, 0.65)
TARVEL_PALETTE_COLOUR(metricCyan, 0.40, 0.80, 0.95)
TARVEL_PALETTE_COLOUR(onAccent, 0.05, 0.10, 0.15)

// The system colours are published in 8-bit components.
#define TARVEL_8_BIT(red, green, blue) red / 255.0, green / 255.0, blue / 255.0

TARVEL_PALETTE_COLOUR(systemGreen, TARVEL_8_BIT(48, 209, 88))
TARVEL_PALETTE_COLOUR(systemYellow, TARVEL_8_BIT(255, 214, 10))
TARVEL_PALETTE_COLOUR(systemRed, TARVEL_8_BIT(255, 69, 58))
TARVEL_PALETTE_COLOUR(systemBlue, TARVEL_8_BIT(10, 132, 255))
TARVEL_PALETTE_COLOUR(systemLabel, TARVEL_8_BIT(255, 255, 255))
TARVEL_PALETTE_COLOUR(systemSecondaryLabel, TARVEL_8_BIT(235, 235, 245), 153 / 255.0)
TARVEL_PALETTE_COLOUR(systemBackground, TARVEL_8_BIT(30, 30, 32))
TARVEL_PALETTE_COLOUR(systemGroupedFill, TARVEL_8_BIT(44, 44, 46))
TARVEL_PALETTE_COLOUR(systemFill, TARVEL_8_BIT(58, 58, 60))
TARVEL_PALETTE_COLOUR(systemControl, TARVEL_8_BIT(72, 72, 76))
TARVEL_PALETTE_COLOUR(systemControlHover, TARVEL_8_BIT(88, 88, 94))
TARVEL_PALETTE_COLOUR(systemControlSelected, TARVEL_8_BIT(118, 118, 126))
TARVEL_PALETTE_COLOUR(trayGlyph, TARVEL_8_BIT(0xEE, 0xEE, 0xEE))
TARVEL_PALETTE_COLOUR(trayDotRim, TARVEL_8_BIT(0x1B, 0x1F, 0x24))

#undef TARVEL_8_BIT
#undef TARVEL_PALETTE_COLOUR

}  // namespace tarvel
