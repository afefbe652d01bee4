#pragma once

#include <QGraphicsEffect>
#include <QMargins>

class QWidget;

namespace tarvel {

// Casts the soft shadows of every raised surface inside one dashboard section from the
// section itself. A surface's own shadow effect can only paint inside its parent, so a panel
// at the edge of a section container lost its shadow there, and effects nested inside one
// another cannot share the painter. The section's surfaces hand their shadows to this effect
// (their own effects are switched off), which paints them all beneath the section.
class SectionShadowEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit SectionShadowEffect(QWidget* section);

    // Takes over the shadows of the section's surfaces, including ones added since the last
    // call; cheap to call after every change of the section.
    void adoptSurfaces();

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    QWidget* m_section;
    QMargins m_reach;
};

}  // namespace tarvel
