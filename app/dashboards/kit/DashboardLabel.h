#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <memory>
#include <vector>

class QPainter;

namespace tarvel {

// A painted text of the dashboards. One line by default: too long a line first shrinks its
// font down to the minimum scale factor, then ends in "…". With more lines allowed it wraps
// at the offered width and the last allowed line ends in "…" when text remains; with no
// limit (0) it is as tall as its wrapped text.
class DashboardLabel : public QWidget {
    Q_OBJECT
public:
    DashboardLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    void setMaximumLines(int lines);
    void setMinimumScaleFactor(qreal factor);
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maximumLines != 1; }
    int heightForWidth(int width) const override;

    // The lines the text takes at a width, the last one cut with "…" when the limit is hit
    // (one line: after it has shrunk as far as it may).
    QStringList linesAt(int width) const;
    // The font those lines are drawn in: the label's own, or a single line's shrunk one.
    QFont fontAt(int width) const;

    // How many times labels have measured or wrapped a text since the program started; a new
    // text that fits on its line is measured once for its size, its layout and its paint.
    static int measuredCount();
    // How many lines labels have laid out to draw since the program started; a repaint that
    // shows the same lines in the same font and box height draws the glyphs its last paint
    // laid out, whatever the width, position, colour or alignment.
    static int shapedCount();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The font a single line is drawn in at a width: shrunk towards the minimum scale factor
    // while the text is wider.
    QFont fittedFont(int width) const;
    // The width of the whole text on one line in the label's font, measured once per text and font.
    qreal textAdvance() const;
    // Drops whatever was worked out for another font (set directly or through a style or
    // language change).
    void followFont() const;

    QString m_text;
    QColor m_color;
    int m_maximumLines = 1;
    qreal m_minimumScaleFactor = 1;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // What the text looks like at a width, for the text and font it was worked out for: layouts
    // ask for the height at several widths in one pass and repaints come every couple of
    // seconds, while working out lines or an elided line means shaping the whole text again.
    struct Fitting {
        int width = -1;
        QFont font;         // the wrapped lines' font, or the one line's fitted font
        QStringList lines;  // one line: as shown, elided where it must be
    };
    // The few last widths; a layout pass alternates between some of them.
    static constexpr int keptWidths = 4;
    const Fitting& fittingAt(int width) const;
    Fitting fit(int width) const;
    void forgetFittings() const;

    // One shown line laid out as the painter's own text drawing lays it out, so that drawing
    // the kept glyphs gives the same pixels. A line does not depend on the width of its box:
    // a figure that fits keeps its glyphs through a live resize.
    struct DrawnLine {
        QString text;
        QFont font;
        qreal boxHeight = -1;  // the lines stop where the box is full
        std::unique_ptr<QTextLayout> layout;
        qreal width = 0;   // its natural width
        qreal height = 0;  // its lines' height, leading between them
    };
    // The kept line for a text, font and box height: one from the last paint, or laid out anew.
    DrawnLine takeDrawnLine(const QString& text, const QFont& font, qreal boxHeight);
    // Draws a line in a box with the given alignment flags, as QPainter::drawText with those
    // flags would.
    static void drawLine(QPainter& painter, const QRectF& box, int flags, const DrawnLine& line);

    mutable Fitting m_fittings[keptWidths];
    mutable int m_nextFitting = 0;
    mutable qreal m_advance = -1;  // not measured yet
    mutable QFont m_fittedFor;
    // The lines the last paint drew, for the resolution and direction they were laid out for.
    std::vector<DrawnLine> m_drawn;
    int m_drawnDpi = 0;
    Qt::LayoutDirection m_drawnDirection = Qt::LayoutDirectionAuto;
};

}  // namespace tarvel
