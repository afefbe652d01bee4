/*
 * Builds fonts and plain labels from explicit pixel sizes and colours; label goes through font and
 * setColour for its look.
 */
#include "app/dashboards/kit/MonitorText.h"

#include <QFontDatabase>
#include <QLabel>

#include <cmath>

namespace tarvel {

QFont MonitorText::font(double size, QFont::Weight weight, Design design)
{
    QFont result = design == Design::Monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    // QFont needs a pixel size above 0, so 0.4, which rounds to 0, becomes 1; 12.5 rounds to 13.
    result.setPixelSize(std::max(1, int(std::lround(size))));
    result.setWeight(weight);
    // No rounded face ships with the desktop; the standard face stands in for it.
    return result;
}

QLabel* MonitorText::label(const QString& text, double size, QFont::Weight weight, const QColor& colour,
                           QWidget* parent, Design design)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font(size, weight, design));
    // Keeps QLabel from interpreting markup in the string.
    label->setTextFormat(Qt::PlainText);
    setColour(*label, colour);
    return label;
}

void MonitorText::setColour(QLabel& label, const QColor& colour)
{
    // Starts from the label's current palette so its other roles stay.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label.setPalette(palette);
}

}  // namespace tarvel
