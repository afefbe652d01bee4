/*
 * Checks a text label in two ways, by the pixels it draws and by how often it lays its text out.
 * The first test renders the label on a plain card and compares the image with one where the same
 * lines, font and colour, read back from the label, are drawn by plain QPainter calls. The other
 * two read counters kept on the label class before and after changes of text, geometry or width,
 * so a needless layout shows as a number even when the picture is right. Each comparison needs the
 * label's geometry and settings to be in place before its lines are read.
 */
#include "app/dashboards/kit/DashboardLabel.h"
#include "app/dashboards/kit/MonitorText.h"
#include "tests/dashboards/WidgetTestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace tarvel {
namespace {

using test::differingPixels;
using test::widgetApplication;

// An opaque card with one child at 7,5, shown into an image.
class Card : public QWidget {
public:
    explicit Card(QSize size) { resize(size); }

    // Renders the card and its child straight into an image, so nothing has to appear on a screen.
    // Each call paints afresh, which lets a test call it twice to compare a first paint with a
    // repeated one.
    QImage shown(QImage::Format format)
    {
        QImage image(size(), format);
        // A QImage made from a size and a format starts with undefined pixels, so it is filled
        // before anything is drawn on it.
        image.fill(Qt::black);
        render(&image);
        return image;
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(38, 48, 62)); }
};

// The label's lines drawn by QPainter::drawText, each laid out at the paint, as a label once
// drew them.
class DrawnDirectly : public QWidget {
public:
    // Copies the lines and the font the label chooses for its current width, so the label must
    // already have its final geometry, line limit and scale. Later changes to the label do not
    // reach this widget.
    DrawnDirectly(const DashboardLabel& label, bool oneLine, Qt::Alignment alignment)
        : m_lines(label.linesAt(label.width())), m_font(label.fontAt(label.width())), m_colour(label.color()),
          m_oneLine(oneLine), m_alignment(alignment)
    {
        // Leaves the background unpainted, so the card's colour stays behind the glyphs and only
        // the text can differ between the two images.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(m_colour);
        painter.setFont(m_font);
        // A single line is aligned in the whole box, vertically too. value(0) gives an empty
        // string if the label reports no lines.
        if (m_oneLine) {
            painter.drawText(rect(), int(m_alignment) | Qt::TextSingleLine, m_lines.value(0));
            return;
        }
        // Wrapped lines are stacked from the top, so just the horizontal part of the alignment is
        // used. y stays fractional: with a line spacing of 14.5 the lines start at 0, 14.5 and 29,
        // and rounding each step would move glyphs away from the label's.
        const QFontMetricsF metrics(m_font);
        qreal y = 0;
        for (const QString& line : m_lines) {
            painter.drawText(QRectF(0, y, width(), metrics.height()),
                             int(m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine, line);
            y += metrics.lineSpacing();
        }
    }

private:
    QStringList m_lines;
    QFont m_font;
    QColor m_colour;
    bool m_oneLine;
    Qt::Alignment m_alignment;
};

// Both strings are too long for the narrow boxes below. This one has spaces to break at, while the
// Japanese one has none and must break between characters.
const QString longSystem = QStringLiteral("Debian GNU/Linux 12 (bookworm) 6.1.0-28-amd64");
const QString longJapanese = QStringLiteral("ローカルで動くAIアプリケーションの状態（ローカル）を二秒ごとに確かめて表示します");

TEST(DashboardLabel, TheKeptLayoutDrawsExactlyWhatDrawingTheTextDirectlyDraws)
{
    // Qt needs an application object before fonts and widgets are made, so this call precedes the
    // table, which already builds fonts.
    widgetApplication();
    const struct {
        const char* what;
        QString text;
        QFont font;
        QSize size;
        // 1 selects the single-line path, 2 cuts the text after two lines, and 0 sets no limit.
        int maximumLines;
        qreal minimumScale;
        Qt::Alignment alignment;
    } cases[] = {
        {"a figure", QStringLiteral("12.3 GB"), MonitorText::font(13), {90, 20}, 1, 1, Qt::AlignLeft | Qt::AlignVCenter},
        {"a right-aligned figure", QStringLiteral("98.6 %"), MonitorText::font(22, QFont::Bold), {140, 34}, 1, 1,
         Qt::AlignRight | Qt::AlignVCenter},
        {"a centred title in a taller box", QStringLiteral("メモリ"), MonitorText::font(12, QFont::Medium), {77, 31}, 1, 1,
         Qt::AlignHCenter | Qt::AlignVCenter},
        {"an elided line", longSystem, MonitorText::font(11), {150, 18}, 1, 1, Qt::AlignLeft | Qt::AlignVCenter},
        {"a line shrunk and then elided", longSystem, MonitorText::font(15), {160, 22}, 1, 0.7,
         Qt::AlignLeft | Qt::AlignVCenter},
        {"a Japanese line", QStringLiteral("このMac（ローカル）"), MonitorText::font(12), {200, 20}, 1, 1,
         Qt::AlignLeft | Qt::AlignVCenter},
        {"a monospaced figure at the bottom", QStringLiteral("1,234 MB/s"),
         MonitorText::font(10, QFont::Medium, MonitorText::Design::Monospaced), {101, 29}, 1, 1,
         Qt::AlignRight | Qt::AlignBottom},
        {"a line with a line break", QStringLiteral("two\nparts"), MonitorText::font(11), {120, 18}, 1, 1,
         Qt::AlignLeft | Qt::AlignVCenter},
        {"wrapped Japanese cut at two lines", longJapanese, MonitorText::font(10), {130, 40}, 2, 1,
         Qt::AlignLeft | Qt::AlignTop},
        {"wrapped text, right-aligned", longSystem, MonitorText::font(11), {120, 60}, 0, 1,
         Qt::AlignRight | Qt::AlignTop},
        {"wrapped text, centred", longJapanese, MonitorText::font(12, QFont::Bold), {171, 90}, 0, 1,
         Qt::AlignHCenter | Qt::AlignTop},
    };
    // Qt may blend text differently on an image with an alpha channel, so each case runs on both
    // kinds.
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (format == QImage::Format_RGB32 ? " on RGB32" : " on ARGB32"));
            // The extra 14 by 10 is twice the label's offset of 7,5, which leaves an even margin:
            // a 90 by 20 label sits on a 104 by 30 card.
            Card kept(c.size + QSize(14, 10));
            auto* label = new DashboardLabel(c.text, c.font, QColor(235, 240, 250), &kept);
            label->setMaximumLines(c.maximumLines);
            label->setMinimumScaleFactor(c.minimumScale);
            label->setAlignment(c.alignment);
            label->setGeometry(QRect(QPoint(7, 5), c.size));

            Card direct(kept.size());
            (new DrawnDirectly(*label, c.maximumLines == 1, c.alignment))->setParent(&direct);
            // The direct drawing takes the same place on its own card, since a shift of one pixel
            // would make the images differ.
            direct.findChild<DrawnDirectly*>()->setGeometry(label->geometry());

            const QImage shown = kept.shown(format);
            EXPECT_EQ(differingPixels(shown, direct.shown(format)), 0);
            // Painted again from what the first paint kept.
            EXPECT_EQ(differingPixels(kept.shown(format), shown), 0);
            // Two blank cards would also match each other, so the image must differ from a card
            // without a label.
            EXPECT_NE(differingPixels(shown, Card(kept.size()).shown(format)), 0) << "nothing was drawn";
        }
    }
}

// The cases run on the same two labels and build on each other, so their order matters: "a taller
// box" starts from the 30 by 20 box of the case before it and changes the width as well. A wrapped
// text at a new width counts 2 because the note is limited to two lines.
TEST(DashboardLabel, ARepaintWithNothingChangedShapesNothingAndEachChangeShapesAgain)
{
    widgetApplication();
    Card card({220, 80});
    auto* figure = new DashboardLabel(QStringLiteral("12.3 GB"), MonitorText::font(13), Qt::white, &card);
    figure->setGeometry(7, 5, 120, 20);
    auto* note = new DashboardLabel(longJapanese, MonitorText::font(10), Qt::white, &card);
    note->setMaximumLines(2);
    note->setGeometry(7, 30, 150, 40);
    // The first paint lays out both labels, so that work is not charged to the first case.
    card.shown(QImage::Format_RGB32);

    const struct {
        const char* what;
        std::function<void()> change;
        int shapes;  // lines laid out again, over two repaints
    } cases[] = {
        {"nothing", [] {}, 0},
        {"the same text again", [&] { figure->setText(QStringLiteral("12.3 GB")); }, 0},
        {"a new colour", [&] { figure->setColor(Qt::yellow); }, 0},
        {"a new alignment", [&] { figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter); }, 0},
        {"a move", [&] { figure->move(9, 6); }, 0},
        {"a new figure", [&] { figure->setText(QStringLiteral("45.6 GB")); }, 1},
        // A line does not depend on its box's width: a live resize keeps a figure's glyphs.
        {"a new width where the figure fits", [&] { figure->resize(110, 20); }, 0},
        {"a width that cuts the figure", [&] { figure->resize(30, 20); }, 1},
        {"a taller box", [&] { figure->resize(110, 24); }, 1},
        {"a new font", [&] { figure->setFont(MonitorText::font(15)); }, 1},
        {"a wrapped text at a new width", [&] { note->resize(140, 40); }, 2},
        {"a wrapped text moved", [&] { note->move(8, 31); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // Read after the change, so the difference covers the painting alone. With two paints, a
        // label that failed to keep its new layout would count 2 where 1 is expected.
        const int before = DashboardLabel::shapedCount();
        card.shown(QImage::Format_RGB32);
        card.shown(QImage::Format_RGB32);
        EXPECT_EQ(DashboardLabel::shapedCount() - before, c.shapes);
    }
}

// Through a live resize a wrapping label that fits on one line keeps its whole text without
// wrapping it again at each width; where it must wrap it wraps as before.
TEST(DashboardLabel, AWrappingTextThatFitsOnItsLineIsNotWrappedAgainAtEveryWidth)
{
    widgetApplication();
    const struct {
        const char* what;
        QString text;
        QString shown;  // at a width with room to spare
    } cases[] = {
        {"a figure", QStringLiteral("12.3 GB"), QStringLiteral("12.3 GB")},
        {"a bracketed note", QStringLiteral("このMac（ローカル）"), QStringLiteral("このMac（ローカル）")},
        {"trailing spaces", QStringLiteral("Debian 12  "), QStringLiteral("Debian 12")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DashboardLabel label(c.text, MonitorText::font(12), Qt::white);
        label.setMaximumLines(0);
        EXPECT_EQ(label.linesAt(400), QStringList{c.shown});
        // The call at 400 has done any measuring needed, so the 40 widths from 300 to 339 must
        // leave this count as it is.
        const int measured = DashboardLabel::measuredCount();
        for (int width = 300; width < 340; ++width)
            EXPECT_EQ(label.linesAt(width), QStringList{c.shown}) << width;
        EXPECT_EQ(DashboardLabel::measuredCount(), measured);
    }

    const struct {
        const char* what;
        QString text;
        QStringList lines;  // at 400
    } breaking[] = {
        {"a line break", QStringLiteral("two\nlines"), {QStringLiteral("two"), QStringLiteral("lines")}},
        {"a line separator", QStringLiteral("two\u2028lines"), {QStringLiteral("two"), QStringLiteral("lines")}},
    };
    // These texts have room to spare at 400, but a break inside the text still has to start a new
    // line.
    for (const auto& c : breaking) {
        SCOPED_TRACE(c.what);
        DashboardLabel label(c.text, MonitorText::font(12), Qt::white);
        label.setMaximumLines(0);
        EXPECT_EQ(label.linesAt(400), c.lines);
    }

    DashboardLabel wrapping(longJapanese, MonitorText::font(12), Qt::white);
    wrapping.setMaximumLines(0);
    EXPECT_GT(wrapping.linesAt(120).size(), 2);
    // Joining the lines without a separator gives back the text only if wrapping lost or repeated
    // nothing. This works because the string has no spaces that could be dropped at a line end.
    EXPECT_EQ(wrapping.linesAt(120).join(QString()), longJapanese);
}

}  // namespace
}  // namespace tarvel
