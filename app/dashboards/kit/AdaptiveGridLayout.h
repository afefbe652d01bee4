#pragma once

#include "app/dashboards/kit/ItemListLayout.h"

namespace tarvel {

// A grid of as many equal columns as fit the width, each at least minimumColumnWidth wide;
// items fill the columns row by row in order. A row is as tall as its tallest item; items
// that expand vertically take the row's height, the others keep their own at the top.
class AdaptiveGridLayout : public ItemListLayout {
    Q_OBJECT
public:
    AdaptiveGridLayout(int minimumColumnWidth, int columnSpacing, int rowSpacing, QWidget* parent = nullptr);

    // Whether the cells of a row share its width by what they hold (each one's width hint)
    // rather than equally: a cell that needs less keeps its own width and the rest goes to
    // the ones that need more. Off unless set.
    void setSharesByContent(bool shares);
    // Whether a column is also at least as wide as the widest item asks (its width hint), so
    // that no item is cut in a row of many columns where a row of fewer would hold it whole.
    // Off unless set.
    void setColumnsHoldItems(bool hold);

    // The number of columns at a width (at least one).
    int columnCount(int width) const;
    static int columnCount(int width, int minimumColumnWidth, int columnSpacing);

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Visible items only; a hidden widget takes no cell.
    QList<QLayoutItem*> shownItems() const;
    static int itemHeight(QLayoutItem* item, int width);
    int layOut(const QRect& rect, bool apply) const;
    // The widths of a row's cells that together take `width`.
    QList<int> cellWidths(const QList<QLayoutItem*>& row, int width) const;

    int m_minimumColumnWidth;
    int m_columnSpacing;
    int m_rowSpacing;
    bool m_sharesByContent = false;
    bool m_columnsHoldItems = false;
};

}  // namespace tarvel
