#include "app/dashboards/kit/DashboardBackground.h"

#include "app/dashboards/kit/EmbossedSurfaceWidget.h"
#include "app/dashboards/kit/GradientPatches.h"
#include "app/dashboards/kit/MonitorPalette.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QWidget>

namespace tarvel {
namespace {

int paintedAreas = 0;

}  // namespace

void DashboardBackground::paint(QWidget& widget, const QPaintEvent& event)
{
    // The faint glow from the top-trailing corner, 30 to 900 out; clear beyond.
    constexpr double reach = 900;
    const QPointF corner(widget.width(), 0);
    QRadialGradient glow(corner, reach);
    glow.setColorAt(30.0 / reach, MonitorPalette::withOpacity(MonitorPalette::glow(), 0.09));
    glow.setColorAt(1.0, MonitorPalette::withOpacity(MonitorPalette::glow(), 0.0));
    const QRect glowing = QRectF(corner - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)).toAlignedRect();

    // What the opaque sections standing on the background cover is painted over by them.
    const QRegion shown = EmbossedSurfaceWidget::leftUncovered(widget, event.region());
    if (shown.isEmpty())
        return;
    QPainter painter(&widget);
    const QBrush glowBrush(glow);
    for (const QRect& area : shown) {
        ++paintedAreas;
        painter.fillRect(area, MonitorPalette::base());
        const QRect lit = area & glowing;
        if (!lit.isEmpty())
            GradientPatches::fill(painter, lit, glowBrush);
    }
}

int DashboardBackground::paintedAreaCount() { return paintedAreas; }

}  // namespace tarvel
