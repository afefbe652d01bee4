#pragma once

#include "app/dashboards/kit/ItemListLayout.h"

namespace tarvel {

// A row of equally wide columns, at least 300 wide each, in which every item gets the width
// of a column and the height of the tallest item: a panel and a card beside it line up at
// the top and the bottom.
class EqualHeightRowLayout : public ItemListLayout {
    Q_OBJECT
public:
    static constexpr int minimumColumnWidth = 300;

    explicit EqualHeightRowLayout(int spacing, QWidget* parent = nullptr);

    // The narrowest width the row takes: n columns of 300 and the gaps between them.
    int minimumWidth() const;
    // The width of each column inside a row of the given width.
    int columnWidth(int width) const;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int gaps() const;
    int rowHeight(int columnWidth) const;

    int m_spacing;
};

}  // namespace tarvel
