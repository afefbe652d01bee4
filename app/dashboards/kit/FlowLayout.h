#pragma once

#include "app/dashboards/kit/ItemListLayout.h"

namespace tarvel {

// Items side by side at the width they ask for, in order, starting a new row where the next
// one no longer fits; an item wider than the whole row takes the row alone and is given its
// height at that width (so a capsule of long text wraps only when it must). A row is as tall
// as its tallest item.
class FlowLayout : public ItemListLayout {
    Q_OBJECT
public:
    FlowLayout(int spacing, int rowSpacing, QWidget* parent = nullptr);

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int layOut(const QRect& rect, bool apply) const;

    int m_spacing;
    int m_rowSpacing;
};

}  // namespace tarvel
