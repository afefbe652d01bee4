/*
 * Lays visible items out row by row in as many columns as the width allows. Measuring and placing
 * share one routine, layOut(), which either only adds up the height or also sets geometries, so
 * heightForWidth() and setGeometry() agree for the same width. For each row it asks cellWidths()
 * for the widths, equal or by content, and then takes the tallest item at those widths as the row
 * height.
 */
#include "app/dashboards/kit/AdaptiveGridLayout.h"

#include <QWidget>

#include <algorithm>

namespace tarvel {

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth, int columnSpacing, int rowSpacing, QWidget* parent)
    : ItemListLayout(parent),
      m_minimumColumnWidth(std::max(1, minimumColumnWidth)),
      m_columnSpacing(columnSpacing),
      m_rowSpacing(rowSpacing)
{
}

int AdaptiveGridLayout::columnCount(int width, int minimumColumnWidth, int columnSpacing)
{
    // n columns need n minimum widths and n - 1 gaps; adding one gap to the width makes this a
    // plain division. At width 500, minimum 150 and spacing 10, 510 / 160 gives 3 columns (470
    // used; 4 would need 630). A width below one column still gives 1.
    return std::max(1, (width + columnSpacing) / std::max(1, minimumColumnWidth + columnSpacing));
}

int AdaptiveGridLayout::columnCount(int width) const
{
    int minimum = m_minimumColumnWidth;
    if (m_columnsHoldItems) {
        for (QLayoutItem* item : shownItems())
            minimum = std::max(minimum, item->sizeHint().width());
    }
    return columnCount(width, minimum, m_columnSpacing);
}

QList<QLayoutItem*> AdaptiveGridLayout::shownItems() const
{
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            shown << item;
    }
    return shown;
}

int AdaptiveGridLayout::itemHeight(QLayoutItem* item, int width)
{
    // A wrapping item's height depends on its cell width, so cell widths must be settled before
    // heights are asked for.
    if (item->hasHeightForWidth())
        return item->heightForWidth(width);
    return item->sizeHint().height();
}

void AdaptiveGridLayout::setSharesByContent(bool shares)
{
    m_sharesByContent = shares;
    invalidate();
}

void AdaptiveGridLayout::setColumnsHoldItems(bool hold)
{
    m_columnsHoldItems = hold;
    invalidate();
}

QList<int> AdaptiveGridLayout::cellWidths(const QList<QLayoutItem*>& row, int width) const
{
    // n is a divisor below, so the row must not be empty; layOut() returns early when there are no
    // items.
    const auto n = int(row.size());
    if (!m_sharesByContent)
        return QList<int>(n, std::max(1, width / n));
    // A cell whose hint fits within an equal share of what is left keeps its hint; the share
    // is worked out again without it, until every cell left needs more than its share.
    QList<int> widths(n, -1);
    int left = width;
    int open = n;
    // For width 300 and hints 50, 100 and 200, the first share is 100: the first two keep their
    // hints, leaving 150. The next pass settles nothing, so the last cell gets 150. Taking out a
    // cell at or below the share never lowers the share of the others.
    for (bool settled = true; settled && open > 0;) {
        settled = false;
        const int share = left / open;
        for (int i = 0; i < n; ++i) {
            if (widths[i] < 0 && row[i]->sizeHint().width() <= share) {
                widths[i] = row[i]->sizeHint().width();
                left -= widths[i];
                --open;
                settled = true;
            }
        }
    }
    // The cells that need more split the rest; room beyond every hint is spread evenly.
    const int share = open > 0 ? left / open : 0;
    // Room is left over only when every hint was met: hints 50, 50 and 80 in 300 leave 120, so
    // each cell grows by 40.
    const int spare = open > 0 ? 0 : left / n;
    for (int i = 0; i < n; ++i)
        widths[i] = std::max(1, widths[i] < 0 ? share : widths[i] + spare);
    return widths;
}

int AdaptiveGridLayout::layOut(const QRect& rect, bool apply) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    const QList<QLayoutItem*> items = shownItems();
    if (items.isEmpty())
        return margins.top() + margins.bottom();
    const int columns = columnCount(area.width());
    // The gaps come off before dividing; pixels lost to rounding stay unused at the right edge.
    const int columnWidth = std::max(1, (area.width() - m_columnSpacing * (columns - 1)) / columns);
    int y = area.top();
    for (qsizetype rowStart = 0; rowStart < items.size(); rowStart += columns) {
        const qsizetype rowEnd = std::min<qsizetype>(rowStart + columns, items.size());
        const QList<QLayoutItem*> row = items.mid(rowStart, rowEnd - rowStart);
        // A last row that is not full keeps the grid's columns.
        const int rowWidth = m_sharesByContent ? area.width() - m_columnSpacing * int(row.size() - 1)
                                               : columnWidth * int(row.size());
        const QList<int> widths = cellWidths(row, rowWidth);
        int rowHeight = 0;
        for (qsizetype i = 0; i < row.size(); ++i)
            rowHeight = std::max(rowHeight, itemHeight(row[i], widths[i]));
        if (apply) {
            int x = area.left();
            for (qsizetype i = 0; i < row.size(); ++i) {
                // The height is passed on only to items that can grow vertically; the others stay
                // at the top of their row.
                const bool fills = row[i]->expandingDirections() & Qt::Vertical;
                const int height = fills ? rowHeight : itemHeight(row[i], widths[i]);
                row[i]->setGeometry(QRect(x, y, widths[i], height));
                x += widths[i] + m_columnSpacing;
            }
        }
        // The row gap goes between rows only, so it is not counted after the last one.
        y += rowHeight + (rowEnd < items.size() ? m_rowSpacing : 0);
    }
    return y - area.top() + margins.top() + margins.bottom();
}

int AdaptiveGridLayout::heightForWidth(int width) const
{
    // The zero height does no harm: layOut() reads only the width and the top edge.
    return layOut(QRect(0, 0, width, 0), false);
}

QSize AdaptiveGridLayout::sizeHint() const
{
    // Ideally every item sits in one row at the narrowest column width.
    const auto n = std::max<qsizetype>(1, shownItems().size());
    const QMargins margins = contentsMargins();
    const int width = int(n) * m_minimumColumnWidth + int(n - 1) * m_columnSpacing + margins.left() + margins.right();
    return QSize(width, heightForWidth(width));
}

QSize AdaptiveGridLayout::minimumSize() const
{
    const QMargins margins = contentsMargins();
    // The height is the one-row height: the real height follows the width it is given.
    return QSize(m_minimumColumnWidth + margins.left() + margins.right(), sizeHint().height());
}

void AdaptiveGridLayout::setGeometry(const QRect& rect)
{
    // The base class records the rectangle; the items are moved only by the call after it.
    QLayout::setGeometry(rect);
    layOut(rect, true);
}

}  // namespace tarvel
