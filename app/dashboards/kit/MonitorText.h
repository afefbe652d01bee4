#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace tarvel {

// Fonts and plain labels of the dashboards. Sizes are in device-independent pixels, the
// unit of every length in the views.
struct MonitorText {
    enum class Design { Standard, Rounded, Monospaced };

    static QFont font(double size, QFont::Weight weight = QFont::Normal, Design design = Design::Standard);
    // A label in that font and colour, on a transparent background.
    static QLabel* label(const QString& text, double size, QFont::Weight weight, const QColor& colour,
                         QWidget* parent = nullptr, Design design = Design::Standard);
    static void setColour(QLabel& label, const QColor& colour);
};

}  // namespace tarvel
