#pragma once

#include "app/dashboards/kit/EmbossedSurface.h"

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EmbossedSurface m_surface;
    EmbossedShadowEffect* m_shadow = nullptr;
};

}  // namespace tarvel
