/*
 * Fills the widget's rect with one colour, taking half the current height as the corner radius so
 * that the shape follows a resize.
 */
#include "app/dashboards/kit/TintedCapsule.h"

#include "app/dashboards/kit/EmbossedSurface.h"

#include <QPainter>

namespace tarvel {

TintedCapsule::TintedCapsule(const QColor& fill, QWidget* parent) : QWidget(parent), m_fill(fill) {}

void TintedCapsule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(EmbossedSurface::continuousRoundedRect(QRectF(rect()), height() / 2.0), m_fill);
}

}  // namespace tarvel
