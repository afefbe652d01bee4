#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

namespace tarvel {

// The symbol images of the dashboards, the tray and the settings, by the symbol names the
// views use ("cpu", "gearshape", "exclamationmark.triangle" ...), drawn from the Material Icons
// font. A symbol at point size p fills a square of symbolBox(p) and is optically as large as
// text of that size; the font has one weight, so heavier weights are drawn by outlining the
// glyph a little. Unknown names and a missing font draw nothing.
class Symbols {
public:
    static constexpr const char* fontPath =
        "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

    // Every symbol name the table knows, sorted.
    static QStringList names();
    // The font's code point for a symbol name.
    static std::optional<char16_t> codepoint(const QString& name);
    // Whether the icon font could be loaded (from fontPath, or already known to the system).
    static bool fontAvailable();
    // Whether the loaded font has a glyph for the symbol.
    static bool hasGlyph(const QString& name);

    // The square a symbol of the point size occupies.
    static QSizeF symbolBox(double pointSize);
    // Draws the symbol centred in `rect`.
    static void paint(QPainter& painter, const QRectF& rect, const QString& name, double pointSize,
                      QFont::Weight weight, const QColor& colour);
    // The symbol as an image of symbolBox(pointSize), cached.
    static QPixmap pixmap(const QString& name, double pointSize, QFont::Weight weight, const QColor& colour,
                          double devicePixelRatio = 1.0);
};

}  // namespace tarvel
