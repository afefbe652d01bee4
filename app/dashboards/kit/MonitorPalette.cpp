#include "app/dashboards/kit/MonitorPalette.h"

namespace tarvel {

QColor MonitorPalette::rgb(double red, double green, double blue, double opacity)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(opacity));
}

QColor MonitorPalette::withOpacity(const QColor& colour, double opacity)
{
    QColor result = colour;
    result.setAlphaF(float(colour.alphaF() * opacity));
    return result;
}

QPalette MonitorPalette::widgetPalette()
{
    QPalette p;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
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
        p.setColor(group, QPalette::Light, raisedFill());
        p.setColor(group, QPalette::Midlight, controlFill());
        p.setColor(group, QPalette::Mid, columnBackground());
        p.setColor(group, QPalette::Dark, eventSurfaceBottom());
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    return p;
}

#define TARVEL_PALETTE_COLOUR(name, ...)             \
    const QColor& MonitorPalette::name()             \
    {                                                \
        static const QColor colour = rgb(__VA_ARGS__); \
        return colour;                               \
    }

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

#undef TARVEL_PALETTE_COLOUR

}  // namespace tarvel
