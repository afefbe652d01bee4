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
    return std::max(1, (width + columnSpacing) / std::max(1, minimumColumnWidth + columnSpacing));
}

int AdaptiveGridLayout::columnCount(int width) const
{
    return columnCount(width, m_minimumColumnWidth, m_columnSpacing);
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
    if (item->hasHeightForWidth())
        return item->heightForWidth(width);
    return item->sizeHint().height();
}

int AdaptiveGridLayout::layOut(const QRect& rect, bool apply) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    const QList<QLayoutItem*> items = shownItems();
    if (items.isEmpty())
        return margins.top() + margins.bottom();
    const int columns = columnCount(area.width());
    const int columnWidth = std::max(1, (area.width() - m_columnSpacing * (columns - 1)) / columns);
    int y = area.top();
    for (qsizetype rowStart = 0; rowStart < items.size(); rowStart += columns) {
        const qsizetype rowEnd = std::min<qsizetype>(rowStart + columns, items.size());
        int rowHeight = 0;
        for (qsizetype i = rowStart; i < rowEnd; ++i)
            rowHeight = std::max(rowHeight, itemHeight(items[i], columnWidth));
        if (apply) {
            for (qsizetype i = rowStart; i < rowEnd; ++i) {
                const int x = area.left() + int(i - rowStart) * (columnWidth + m_columnSpacing);
                const bool fills = items[i]->expandingDirections() & Qt::Vertical;
                const int height = fills ? rowHeight : itemHeight(items[i], columnWidth);
                items[i]->setGeometry(QRect(x, y, columnWidth, height));
            }
        }
        y += rowHeight + (rowEnd < items.size() ? m_rowSpacing : 0);
    }
    return y - area.top() + margins.top() + margins.bottom();
}

int AdaptiveGridLayout::heightForWidth(int width) const
{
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
    QLayout::setGeometry(rect);
    layOut(rect, true);
}

}  // namespace tarvel
