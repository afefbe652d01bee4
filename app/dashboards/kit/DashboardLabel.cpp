#include "app/dashboards/kit/DashboardLabel.h"

#include "app/dashboards/kit/DashboardAccessibility.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tarvel {

DashboardLabel::DashboardLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    DashboardAccessibility::install();
}

void DashboardLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    // The old text's sizes were worked out when it was shown; the new one's are worked out
    // here once and kept for the layout and the paint that follow.
    const QSize before = sizeHint();
    const int heightBefore = heightForWidth(width());
    m_text = text;
    forgetFittings();
    // Figures change every couple of seconds; a new text of the same width (digits are all
    // equally wide), or one that wraps to as many lines where it stands, needs a repaint, not
    // a new layout of the whole dashboard.
    if (sizeHint() != before || heightForWidth(width()) != heightBefore)
        updateGeometry();
    update();
    DashboardAccessibility::nameChanged(*this);
}

void DashboardLabel::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void DashboardLabel::setMaximumLines(int lines)
{
    m_maximumLines = std::max(0, lines);
    forgetFittings();
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(m_maximumLines != 1);
    // A fixed height would hold a wrapping text to one line's height beside taller neighbours.
    policy.setVerticalPolicy(m_maximumLines == 1 ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    setSizePolicy(policy);
    updateGeometry();
}

void DashboardLabel::setMinimumScaleFactor(qreal factor)
{
    m_minimumScaleFactor = std::clamp(factor, 0.1, 1.0);
    forgetFittings();
    updateGeometry();
}

void DashboardLabel::setAlignment(Qt::Alignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    update();
}

namespace {

int measurements = 0;
int shapings = 0;

}  // namespace

int DashboardLabel::measuredCount() { return measurements; }

int DashboardLabel::shapedCount() { return shapings; }

void DashboardLabel::followFont() const
{
    if (font() != m_fittedFor) {
        forgetFittings();
        m_fittedFor = font();
    }
}

qreal DashboardLabel::textAdvance() const
{
    followFont();
    if (m_advance < 0) {
        m_advance = QFontMetricsF(font()).horizontalAdvance(m_text);
        ++measurements;
    }
    return m_advance;
}

QSize DashboardLabel::sizeHint() const
{
    return QSize(int(std::ceil(textAdvance())) + 1, int(std::ceil(QFontMetricsF(font()).height())));
}

QSize DashboardLabel::minimumSizeHint() const
{
    const QFontMetricsF metrics(font());
    // Room for "…" at least; a wrapping text never asks for less than one character.
    const qreal narrowest = metrics.horizontalAdvance(QStringLiteral("…")) + 1;
    return QSize(int(std::ceil(narrowest)), int(std::ceil(metrics.height())));
}

namespace {

constexpr char16_t wordJoiner = u'\u2060';

// Japanese text may break between any two kana, which would split a bracketed note such as
// "（ローカル）" over two lines. Word joiners inside full-width brackets keep it whole.
QString keepBracketsWhole(const QString& text)
{
    QString joined;
    joined.reserve(text.size() * 2);
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'）' && depth > 0)
            --depth;
        if (depth > 0 || (c == u'）' && i > 0))
            joined += QChar(wordJoiner);
        joined += c;
        if (c == u'（')
            ++depth;
    }
    return joined;
}

// A wrapped line as shown: without the breaks and joiners wrapping added, nor trailing spaces.
QString shownLine(QString line)
{
    line.remove(QChar::LineSeparator);
    line.remove(wordJoiner);
    while (line.endsWith(u' '))
        line.chop(1);
    return line;
}

}  // namespace

QFont DashboardLabel::fittedFont(int width) const
{
    QFont f = font();
    if (m_maximumLines != 1 || m_minimumScaleFactor >= 1)
        return f;
    const qreal advance = textAdvance();
    if (advance > width) {
        const qreal scale = std::max(m_minimumScaleFactor, width / advance);
        f.setPixelSize(std::max(1, int(std::floor(f.pixelSize() * scale))));
    }
    return f;
}

void DashboardLabel::forgetFittings() const
{
    for (Fitting& f : m_fittings)
        f.width = -1;
    m_advance = -1;
}

const DashboardLabel::Fitting& DashboardLabel::fittingAt(int width) const
{
    followFont();
    for (const Fitting& f : m_fittings)
        if (f.width == width)
            return f;
    Fitting& slot = m_fittings[m_nextFitting];
    m_nextFitting = (m_nextFitting + 1) % keptWidths;
    slot = fit(width);
    return slot;
}

QStringList DashboardLabel::linesAt(int width) const
{
    return fittingAt(width).lines;
}

QFont DashboardLabel::fontAt(int width) const
{
    return fittingAt(width).font;
}

DashboardLabel::Fitting DashboardLabel::fit(int width) const
{
    if (m_maximumLines == 1) {
        const QFont fitted = fittedFont(width);
        // A text that fits as it is stays as it is: no second measure to find that out.
        if (fitted == font() && textAdvance() <= width)
            return {width, fitted, {m_text}};
        ++measurements;
        return {width, fitted, {QFontMetricsF(fitted).elidedText(m_text, Qt::ElideRight, width)}};
    }
    // A text with nothing that breaks a line, narrower than the width with a pixel to spare,
    // is one whole line: through a live resize most wrapping labels stay so, and finding
    // that out by wrapping would shape the whole text again at every width.
    const auto breaksLine = [](QChar c) {
        return c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    if (std::none_of(m_text.begin(), m_text.end(), breaksLine) && textAdvance() + 1 <= width)
        return {width, font(), {shownLine(m_text)}};
    const QFontMetricsF metrics(font());
    ++measurements;
    QString text = keepBracketsWhole(m_text);
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    qsizetype lastStart = 0;
    bool cut = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        if (m_maximumLines > 0 && lines.size() == m_maximumLines) {
            cut = true;
            break;
        }
        lastStart = line.textStart();
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (cut) {
        // The last allowed line takes the rest of the text and ends in "…" where it stops fitting.
        QString rest = text.mid(lastStart);
        rest.replace(QChar::LineSeparator, u' ');
        lines.last() = metrics.elidedText(rest, Qt::ElideRight, width);
    }
    for (QString& line : lines)
        line = shownLine(line);
    return {width, font(), lines};
}

int DashboardLabel::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    if (m_maximumLines == 1)
        return int(std::ceil(metrics.height()));
    const auto count = std::max<qsizetype>(1, linesAt(width).size());
    return int(std::ceil(metrics.lineSpacing() * (count - 1) + metrics.height()));
}

DashboardLabel::DrawnLine DashboardLabel::takeDrawnLine(const QString& text, const QFont& font, qreal boxHeight)
{
    for (DrawnLine& kept : m_drawn)
        if (kept.layout && kept.boxHeight == boxHeight && kept.text == text && kept.font == font)
            return std::move(kept);
    // The layout QPainter::drawText makes for a single line in a box: control characters as
    // spaces, laid out unbounded, lines stopping where the box is full.
    ++shapings;
    DrawnLine drawn{text, font, boxHeight, nullptr, 0, 0};
    QString shown = text;
    for (QChar& c : shown)
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    drawn.layout = std::make_unique<QTextLayout>(shown, font, this);
    QTextOption option;
    option.setTextDirection(layoutDirection());
    option.setAlignment(Qt::AlignLeft);
    drawn.layout->setTextOption(option);
    drawn.layout->setCacheEnabled(true);
    const qreal leading = QFontMetricsF(drawn.layout->font()).leading();
    qreal height = -leading;
    drawn.layout->beginLayout();
    for (QTextLine line = drawn.layout->createLine(); line.isValid(); line = drawn.layout->createLine()) {
        line.setLineWidth(0x01000000);
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        // Unrounded, as the painter centres it.
        height += line.ascent() + line.descent();
        drawn.width = std::max(drawn.width, line.naturalTextWidth());
        if (height >= boxHeight)
            break;
    }
    drawn.layout->endLayout();
    drawn.height = height;
    return drawn;
}

void DashboardLabel::drawLine(QPainter& painter, const QRectF& box, int flags, const DrawnLine& drawn)
{
    qreal yoff = 0;
    qreal xoff = 0;
    if (flags & Qt::AlignBottom)
        yoff = box.height() - drawn.height;
    else if (flags & Qt::AlignVCenter)
        yoff = (box.height() - drawn.height) / 2;
    if (flags & Qt::AlignRight)
        xoff = box.width() - drawn.width;
    else if (flags & Qt::AlignHCenter)
        xoff = (box.width() - drawn.width) / 2;
    const bool clips = !box.contains(QRectF(box.x() + xoff, box.y() + yoff, drawn.width, drawn.height));
    if (clips) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    for (int i = 0; i < drawn.layout->lineCount(); ++i) {
        const QTextLine line = drawn.layout->lineAt(i);
        const qreal advance = line.horizontalAdvance();
        qreal x = 0;
        if (flags & Qt::AlignRight)
            x = box.width() - advance;
        else if (flags & Qt::AlignHCenter)
            x = (box.width() - advance) / 2;
        line.draw(&painter, QPointF(box.x() + x, box.y() + yoff));
    }
    if (clips)
        painter.restore();
}

void DashboardLabel::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty())
        return;
    const Fitting& fitting = fittingAt(width());
    // Laid out again for another screen's resolution or direction, as the painter would.
    const int dpi = logicalDpiY();
    if (m_drawnDpi != dpi || m_drawnDirection != layoutDirection()) {
        m_drawn.clear();
        m_drawnDpi = dpi;
        m_drawnDirection = layoutDirection();
    }
    std::vector<DrawnLine> drawn;
    drawn.reserve(std::size_t(fitting.lines.size()));
    QPainter painter(this);
    painter.setPen(m_color);
    const int alignment = int(QStyle::visualAlignment(layoutDirection(), m_alignment));
    if (m_maximumLines == 1) {
        drawn.push_back(takeDrawnLine(fitting.lines.value(0), fitting.font, height()));
        drawLine(painter, rect(), alignment | Qt::TextSingleLine, drawn.back());
    } else {
        const QFontMetricsF metrics(fitting.font);
        qreal y = 0;
        for (const QString& line : fitting.lines) {
            drawn.push_back(takeDrawnLine(line, fitting.font, metrics.height()));
            drawLine(painter, QRectF(0, y, width(), metrics.height()),
                     (alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine, drawn.back());
            y += metrics.lineSpacing();
        }
    }
    m_drawn = std::move(drawn);
}

}  // namespace tarvel
