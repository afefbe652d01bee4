#include "app/dashboards/kit/DashboardLabel.h"

#include "app/dashboards/kit/DashboardAccessibility.h"

#include <QFontMetricsF>
#include <QPainter>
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

}  // namespace

int DashboardLabel::measuredCount() { return measurements; }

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
    for (QString& line : lines) {
        line.remove(QChar::LineSeparator);
        line.remove(wordJoiner);
        while (line.endsWith(u' '))
            line.chop(1);
    }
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

void DashboardLabel::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty())
        return;
    const Fitting& fitting = fittingAt(width());
    QPainter painter(this);
    painter.setPen(m_color);
    painter.setFont(fitting.font);
    if (m_maximumLines == 1) {
        painter.drawText(rect(), int(m_alignment) | Qt::TextSingleLine, fitting.lines.value(0));
        return;
    }
    const QFontMetricsF metrics(fitting.font);
    qreal y = 0;
    for (const QString& line : fitting.lines) {
        painter.drawText(QRectF(0, y, width(), metrics.height()),
                         int(m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine, line);
        y += metrics.lineSpacing();
    }
}

}  // namespace tarvel
