/*
 * Paints a ring gauge and keeps its accessible name and level in step with the value and title.
 * The setters store the new state, refresh what a screen reader is told and schedule a repaint. A
 * paint then lays down three layers in order: the track from a cached image, the arc, and the
 * texts. The value is stored as given; the arc holds it to its own range when drawing.
 */
#include "app/dashboards/kit/CircularGauge.h"

#include "app/core/texts/ValueFormatters.h"
#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/DashboardLabel.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/MonitorText.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tarvel {

CircularGauge::CircularGauge(double value, const QString& title, TarvelLocalization text, QWidget* parent)
    : QWidget(parent), m_text(text), m_value(value), m_title(title)
{
    setAttribute(Qt::WA_TranslucentBackground);
    updateAccessibleName();
}

void CircularGauge::setValue(double value)
{
    // Not a number never equals itself, so setting it again still goes through the update below.
    if (value == m_value)
        return;
    m_value = value;
    updateAccessibleName();
    update();
}

void CircularGauge::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    updateAccessibleName();
    update();
}

QString CircularGauge::percentText(double value)
{
    return formatPercent(value);
}

double CircularGauge::arcFraction(double value)
{
    // The test must come first: clamp would hand a NaN through, and the arc's angle could not be
    // rounded from it.
    return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
}

void CircularGauge::updateAccessibleName()
{
    setAccessibleName(m_text.localizedFormat(QStringLiteral("%@ %@"), {m_title, percentText(m_value)}));
    // The raw value goes in, since setLevel clamps what it announces. The constructor's call
    // announces nothing, because no earlier level exists to differ from.
    DashboardAccessibility::setLevel(*this, m_value);
}

namespace {

constexpr double lineWidth = 7;

}  // namespace

// The chord a little above and below the centre, where the two lines of text stand.
double CircularGauge::innerWidth() const { return (std::min(width(), height()) - 2 * lineWidth) * 0.88; }

QFont CircularGauge::percentFont() const
{
    QFont font = MonitorText::font(22, QFont::DemiBold, MonitorText::Design::Rounded);
    const QString text = percentText(m_value);
    // Stops at 9 pixels even if the text is still too wide. In an 82-point square the limit is (82
    // - 14) * 0.88 = 59.84.
    while (font.pixelSize() > 9 && QFontMetricsF(font).horizontalAdvance(text) > innerWidth())
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

namespace {

int tracksDrawn = 0;

// The box the ring's centre line runs through: the largest square that fits, inset by half
// the line so the line stays inside.
QRectF ringRect(const QSizeF& size)
{
    // For 100 by 82 the side is 82, so the box starts at (12.5, 3.5) and measures 75 each way.
    const double side = std::min(size.width(), size.height());
    return QRectF(QPointF((size.width() - side) / 2 + lineWidth / 2, (size.height() - side) / 2 + lineWidth / 2),
                  QSizeF(side - lineWidth, side - lineWidth));
}

}  // namespace

int CircularGauge::trackDrawnCount() { return tracksDrawn; }

void CircularGauge::paintTrack(QPainter& painter, const QSizeF& size)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(MonitorPalette::track(), lineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ringRect(size));
}

void CircularGauge::paintArc(QPainter& painter, const QSizeF& size, double value)
{
    const double fraction = arcFraction(value);
    // A zero-length arc with round caps could still leave a dot at the top.
    if (fraction <= 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(MonitorPalette::normal(), lineWidth, Qt::SolidLine, Qt::RoundCap));
    // Qt's angles run counter-clockwise from three o'clock in sixteenths of a degree.
    painter.drawArc(ringRect(size), 90 * 16, -int(std::lround(fraction * 360 * 16)));
}

void CircularGauge::paintTexts(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The local name hides the method, hence the explicit this.
    const QFont percentFont = this->percentFont();
    const QFont titleFont = MonitorText::font(9, QFont::Medium);
    const QFontMetricsF percentMetrics(percentFont);
    const QFontMetricsF titleMetrics(titleFont);
    const double blockHeight = percentMetrics.height() + 2 + titleMetrics.height();
    const double top = (height() - blockHeight) / 2;
    painter.setPen(MonitorPalette::primaryText());
    painter.setFont(percentFont);
    painter.drawText(QRectF(0, top, width(), percentMetrics.height()), Qt::AlignCenter, percentText(m_value));
    painter.setPen(MonitorPalette::secondaryText());
    painter.setFont(titleFont);
    const double inner = innerWidth();
    painter.drawText(QRectF(0, top + percentMetrics.height() + 2, width(), titleMetrics.height()), Qt::AlignCenter,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, inner));
}

void CircularGauge::paintEvent(QPaintEvent*)
{
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    // The ratio is compared too, as different ratios can round up to the same pixel size.
    if (m_track.size() != pixels || m_track.devicePixelRatio() != dpr) {
        m_track = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so paintTrack can work in widget coordinates.
        m_track.setDevicePixelRatio(dpr);
        // A new QImage holds uninitialised pixels.
        m_track.fill(Qt::transparent);
        QPainter painter(&m_track);
        paintTrack(painter, QSizeF(size()));
        ++tracksDrawn;
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_track);
    paintArc(painter, QSizeF(size()), m_value);
    paintTexts(painter);
}

}  // namespace tarvel
