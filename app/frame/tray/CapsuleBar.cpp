/*
 * Draws a level as a tinted capsule over a full-width track. The progress is stored and passed on
 * to accessibility exactly as given; it is limited only when the width is worked out for painting.
 */
#include "app/frame/tray/CapsuleBar.h"

#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/MonitorPalette.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tarvel {

CapsuleBar::CapsuleBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(5);
}

void CapsuleBar::set(double progress, const QColor& tint)
{
    if (progress == m_progress && tint == m_tint)
        return;
    m_progress = progress;
    m_tint = tint;
    DashboardAccessibility::setLevel(*this, progress);
    update();
}

double CapsuleBar::filledWidth() const
{
    // NaN and infinities count as empty, since clamp cannot bring a NaN into range. At a width of
    // 200, 0.25 fills 50 and 1.7 fills 200, while 0 still gives 3.
    const double fraction = std::isfinite(m_progress) ? std::clamp(m_progress, 0.0, 1.0) : 0.0;
    return std::max(3.0, width() * fraction);
}

void CapsuleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = height() / 2.0;
    painter.setBrush(MonitorPalette::track());
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.setBrush(m_tint);
    painter.drawRoundedRect(QRectF(0, 0, filledWidth(), height()), radius, radius);
}

}  // namespace tarvel
