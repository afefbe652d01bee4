#include "app/dashboards/kit/DashboardBackground.h"

#include "app/dashboards/kit/MonitorPalette.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QWidget>

namespace tarvel {

const QPixmap& DashboardBackground::pixmap(const QWidget& widget)
{
    const double dpr = widget.devicePixelRatioF();
    const QSize size = widget.size();
    if (m_pixmap.isNull() || m_pixmap.devicePixelRatio() != dpr || m_pixmap.deviceIndependentSize().toSize() != size) {
        QPixmap pixmap(size * dpr);
        pixmap.setDevicePixelRatio(dpr);
        QPainter painter(&pixmap);
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), MonitorPalette::base());
        // The faint glow from the top-trailing corner, 30 to 900 out.
        QRadialGradient glow(QPointF(size.width(), 0), 900);
        glow.setColorAt(30.0 / 900.0, MonitorPalette::withOpacity(MonitorPalette::glow(), 0.09));
        glow.setColorAt(1.0, MonitorPalette::withOpacity(MonitorPalette::glow(), 0.0));
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), glow);
        painter.end();
        m_pixmap = pixmap;
    }
    return m_pixmap;
}

void DashboardBackground::paint(QWidget& widget, const QPaintEvent& event)
{
    const QPixmap& image = pixmap(widget);
    QPainter painter(&widget);
    const QRect area = event.rect();
    const double dpr = image.devicePixelRatio();
    painter.drawPixmap(area, image, QRectF(QPointF(area.topLeft()) * dpr, QSizeF(area.size()) * dpr).toRect());
}

}  // namespace tarvel
