#pragma once

#include "app/dashboards/kit/EmbossedSurface.h"

#include <QGraphicsEffect>

namespace tarvel {

// Lets a widget cast a surface's soft shadow beyond its own rectangle (a child widget cannot
// paint outside itself), without rendering the widget off screen: the cached shadow is drawn
// first and the widget straight over it. The shadow follows the widget's rect and the given
// corner radius (half the smaller side makes a circle).
class EmbossedShadowEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    EmbossedShadowEffect(double cornerRadius, SurfaceShadow shadow, QObject* parent = nullptr);

    void setCornerRadius(double cornerRadius);
    void setShadow(SurfaceShadow shadow);
    const SurfaceShadow& shadow() const { return m_shadow; }

    QRectF boundingRectFor(const QRectF& rect) const override;
    // The shadow as drawn: the given one, or a smaller one where an ancestor leaves too
    // little room around the widget for all of it.
    SurfaceShadow fittedShadow() const;

protected:
    void draw(QPainter* painter) override;

private:
    double m_cornerRadius;
    SurfaceShadow m_shadow;
};

}  // namespace tarvel
