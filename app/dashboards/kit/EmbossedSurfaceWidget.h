#pragma once

#include "app/dashboards/kit/EmbossedSurface.h"

#include <QRegion>
#include <QWidget>

namespace tarvel {

class EmbossedShadowEffect;

// A widget standing on an EmbossedSurface: the surface fills the widget's rect and its shadow
// falls outside it (through EmbossedShadowEffect), so layouts place the widget by its visible
// edges. Children and layouts are added as to any QWidget.
class EmbossedSurfaceWidget : public QWidget {
    Q_OBJECT
public:
    EmbossedSurfaceWidget(double cornerRadius, QColor fill, QWidget* parent = nullptr);

    const EmbossedSurface& surface() const { return m_surface; }
    void setSurface(double cornerRadius, QColor fill);
    void setFill(QColor fill) { setSurface(m_surface.cornerRadius(), fill); }

    // Whether the widget casts its shadow itself. A container that paints the shadows of the
    // surfaces it holds turns it off for them: Qt cannot nest one widget's shadow effect
    // inside another's reliably, so only the outermost surfaces cast their own.
    bool castsShadow() const { return graphicsEffect() != nullptr; }
    void setCastsShadow(bool casts);

    // Where the widget is certain to paint itself opaque over whatever lies beneath, in its
    // own coordinates: the plain interior of an opaque surface it shows. Empty otherwise.
    QRegion opaqueInterior() const;

    // The rectangles of `dirty` (a part of `widget` to repaint, in its coordinates) that the
    // surfaces shown inside the widget do not wholly cover with their opaque interiors, each
    // kept whole. A paint of the window paints those surfaces after the widget, so the widget
    // may leave the rest out. Rectangles are not cut to what shows: a gradient is stepped along
    // each row of a rectangle from its start, so a cut one could come out a level apart. Only
    // whether the widget is visible is asked: one that is not (never shown, or in a hidden
    // window) keeps every rectangle, while a shown one drawn without its children
    // (QWidget::render without DrawChildren) still leaves out what they would cover.
    static QRegion leftUncovered(const QWidget& widget, const QRegion& dirty);

protected:
    // Whether the widget shows its surface; one that stands aside in some arrangement says no,
    // and then paints nothing of it.
    virtual bool showsSurface() const { return true; }
    void paintEvent(QPaintEvent* event) override;

private:
    EmbossedSurface m_surface;
    EmbossedShadowEffect* m_shadow = nullptr;
};

}  // namespace tarvel
