#pragma once

#include "app/dashboards/kit/EmbossedSurfaceWidget.h"

namespace tarvel {

// A raised panel around one content widget: the content padded on all four edges, kept at
// the top, on an EmbossedSurface of the base colour. A panel that does not expand vertically
// is as tall as its padded content; one that does takes the height its parent offers. The
// panel does not stretch its width by itself; the parent layout decides it.
class EmbossedPanel : public EmbossedSurfaceWidget {
    Q_OBJECT
public:
    EmbossedPanel(double padding, double radius, bool expandsVertically, QWidget* content, QWidget* parent = nullptr);
    EmbossedPanel(double padding, double radius, QWidget* content, QWidget* parent = nullptr)
        : EmbossedPanel(padding, radius, false, content, parent)
    {
    }

    QWidget* content() const { return m_content; }
    double padding() const { return m_padding; }
    bool expandsVertically() const { return m_expandsVertically; }
    void setExpandsVertically(bool expands);

protected:
    bool event(QEvent* event) override;

private:
    void applySizePolicy();

    QWidget* m_content;
    double m_padding;
    bool m_expandsVertically;
    QSizePolicy m_chosenPolicy;
};

}  // namespace tarvel
