#pragma once

#include <QFont>
#include <QList>

class QWidget;

namespace tarvel {

// The first text laid out in a font pays for finding the font and, for each script in the
// text, a fallback font that has it: fontconfig's matching and sorting, opening the face at
// that size, loading its shaping tables and the metrics of each glyph. The child dashboard
// shows none of the parent's data until the first answer, so it would pay all of that for
// every font of its cards at once, in the one turn of the event loop that shows the answer.
// Laying out a sample in each font while the dashboard is built pays it there instead.
struct ChildFontWarming {
    // Lays out, in every distinct font the root and the widgets beneath it are drawn in,
    // figures, Latin text and one character of each script a Japanese text is made of;
    // returns those fonts.
    static QList<QFont> warm(const QWidget& root);
};

}  // namespace tarvel
