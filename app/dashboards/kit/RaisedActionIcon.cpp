/*
 * Paints a symbol centred on a shaded disc. The disc lives in one cached pixmap shared by all
 * instances; each paint lays it down first and the symbol over it, while the shadow comes from a
 * graphics effect set in the constructor. A changed icon only needs a repaint, as the widget's
 * size is fixed.
 */
#include "app/dashboards/kit/RaisedActionIcon.h"

#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/EmbossedShadowEffect.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/Symbols.h"

#include <QGridLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace tarvel {
namespace {

// The disc with its light-to-dark overlay, rendered once per pixel ratio.
const QPixmap& disc(double dpr)
{
    static QPixmap cached;
    // Only the pixmap for the latest ratio is kept, so a different ratio renders the disc again
    // and replaces it.
    if (cached.isNull() || cached.devicePixelRatio() != dpr) {
        // Rounded up so a fractional ratio cannot cut the edge: 41 × 1.25 = 51.25 gives 52 pixels.
        const int pixels = int(std::ceil(RaisedActionIcon::side * dpr));
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // Scoped so that painting has ended before the image is converted.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            const QRectF circle(0, 0, RaisedActionIcon::side, RaisedActionIcon::side);
            p.setPen(Qt::NoPen);
            p.setBrush(MonitorPalette::raisedFill());
            p.drawEllipse(circle);
            QLinearGradient overlay(circle.topLeft(), circle.bottomRight());
            overlay.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.09f));
            overlay.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.06f));
            p.setBrush(overlay);
            p.drawEllipse(circle);
        }
        cached = QPixmap::fromImage(image);
        // Makes the pixmap draw at 41 units instead of its pixel size, and is what the check above
        // compares.
        cached.setDevicePixelRatio(dpr);
    }
    return cached;
}

}  // namespace

RaisedActionIcon::RaisedActionIcon(const QString& icon, QWidget* parent) : QWidget(parent), m_icon(icon)
{
    setFixedSize(side, side);
    setGraphicsEffect(new EmbossedShadowEffect(side / 2.0, SurfaceShadow{0.3, 7, QPointF(0, 4)}, this));
    // It heads a card or panel whose title says the same.
    DashboardAccessibility::setDecorative(*this);
}

void RaisedActionIcon::setIcon(const QString& icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

QWidget* RaisedActionIcon::inFrame(const QString& icon, int frameSide, QWidget* parent)
{
    auto* frame = new QWidget(parent);
    frame->setFixedSize(frameSide, frameSide);
    DashboardAccessibility::setDecorative(*frame);
    auto* layout = new QGridLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new RaisedActionIcon(icon, frame), 0, 0, Qt::AlignCenter);
    return frame;
}

void RaisedActionIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(QPointF(0, 0), disc(devicePixelRatioF()));
    const QPixmap symbol = Symbols::pixmap(m_icon, 16, QFont::Medium, MonitorPalette::primaryText(), devicePixelRatioF());
    const QSizeF size = symbol.deviceIndependentSize();
    // Whole offsets keep the symbol off half units: one 16 wide would start at (41 − 16) / 2 =
    // 12.5, rounded to 13.
    painter.drawPixmap(QPointF(std::round((side - size.width()) / 2.0), std::round((side - size.height()) / 2.0)),
                       symbol);
}

}  // namespace tarvel
