#pragma once

#include <QFont>
#include <QList>
#include <QObject>
#include <QTimer>

class QWidget;

namespace tarvel {

// The first text laid out in a font pays for finding the font and, for each script in the
// text, a fallback font that has it: fontconfig's matching, opening the face at that size,
// loading its shaping tables and the metrics of each glyph. The child dashboard shows none
// of the parent's data until the first answer, so it would pay all of that for every font of
// its cards at once, in the one turn of the event loop that shows the answer.
//
// Lays out, in each distinct font a dashboard's widgets are drawn in, figures, Latin text and
// one character of each script a Japanese text is made of: one font per turn of the event
// loop, from when the dashboard is built, so that neither the start-up nor any one turn grows
// by much and the fonts are ready well before a parent can answer. A font the answer comes
// before is loaded where it is first drawn, as it would have been.
class ChildFontWarming : public QObject {
    Q_OBJECT
public:
    // Takes the fonts of `root` and of the widgets beneath it as they are now.
    explicit ChildFontWarming(const QWidget& root, QObject* parent = nullptr);

    const QList<QFont>& fonts() const { return m_fonts; }
    bool isDone() const { return m_next == m_fonts.size(); }

signals:
    void finished();

private:
    void warmNext();

    QList<QFont> m_fonts;
    qsizetype m_next = 0;
    QTimer m_turns;
};

}  // namespace tarvel
