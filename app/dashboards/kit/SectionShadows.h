#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QRegion;
class QWidget;

namespace tarvel {

class EmbossedShadowEffect;

// Casts the soft shadows of every raised surface inside one dashboard section onto the
// widget the section stands in. A surface's own shadow effect paints only inside its parent,
// so a panel at the edge of a section container lost its shadow there, and effects nested in
// one another cannot share a painter. The section's surfaces hand their shadows over (their
// own effects are switched off) and the section's parent paints them beneath the section. A
// section inside another one casts its own shadows, not the outer one's.
class SectionShadows : public QObject {
    Q_OBJECT
public:
    explicit SectionShadows(QWidget* section);

    // Takes over the shadows of the section's surfaces, including ones added since the last
    // call; cheap to call after every change of the section.
    void adoptSurfaces();

    // How many shadows all sections have painted since the program started; a repaint that
    // leaves every shadow as it was should add none.
    static int paintedShadowCount();
    // How many times all sections have looked through their widgets for surfaces; a paint
    // finds them in the list kept since the last widget came, went or was restacked.
    static int surfaceSearchCount();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Surface {
        QPointer<QWidget> widget;
        QPointer<EmbossedShadowEffect> effect;
    };

    void watchParent();
    // Lists the section's surfaces again and watches every widget on the way for children
    // that come or go.
    void findSurfaces();
    void paintShadows(QWidget& parent, const QRegion& dirty);

    QWidget* m_section;
    QPointer<QWidget> m_parent;
    std::vector<Surface> m_surfaces;
    bool m_surfacesKnown = false;
};

}  // namespace tarvel
