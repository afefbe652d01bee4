/*
 * Splits a width evenly among the row's items and stretches them to one common height.
 * heightForWidth and setGeometry both go through columnWidth and rowHeight, so the height reported
 * for a width is the one the items are given at that width. Columns stop shrinking at the minimum,
 * so in a rect that is too narrow the row runs past the right edge.
 */
#include "app/dashboards/kit/EqualHeightRowLayout.h"

#include <algorithm>

namespace tarvel {

EqualHeightRowLayout::EqualHeightRowLayout(int spacing, QWidget* parent) : ItemListLayout(parent), m_spacing(spacing)
{
}

int EqualHeightRowLayout::gaps() const
{
    return m_spacing * std::max<int>(int(m_items.size()) - 1, 0);
}

int EqualHeightRowLayout::minimumWidth() const
{
    if (m_items.isEmpty())
        return 0;
    return int(m_items.size()) * minimumColumnWidth + gaps();
}

int EqualHeightRowLayout::columnWidth(int width) const
{
    if (m_items.isEmpty())
        return 0;
    // Integer division drops the remainder: three items with spacing 10 in a width of 1000 get
    // (1000 - 20) / 3 = 326 each, and 2 stay unused at the right.
    const int column = (width - gaps()) / int(m_items.size());
    return column <= minimumColumnWidth ? minimumColumnWidth : column;
}

int EqualHeightRowLayout::rowHeight(int column) const
{
    int height = 0;
    for (QLayoutItem* item : m_items) {
        // An item that wraps has its height only for a known width, so the column must be settled
        // before the row's height.
        const int h = item->hasHeightForWidth() ? item->heightForWidth(column) : item->sizeHint().height();
        height = std::max(height, h);
    }
    return height;
}

int EqualHeightRowLayout::heightForWidth(int width) const
{
    return rowHeight(columnWidth(width));
}

QSize EqualHeightRowLayout::sizeHint() const
{
    if (m_items.isEmpty())
        return QSize(0, 0);
    return QSize(minimumWidth(), rowHeight(minimumColumnWidth));
}

QSize EqualHeightRowLayout::minimumSize() const
{
    return sizeHint();
}

void EqualHeightRowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    if (m_items.isEmpty())
        return;
    const int column = columnWidth(rect.width());
    const int height = rowHeight(column);
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->setGeometry(QRect(rect.left() + i * (column + m_spacing), rect.top(), column, height));
}

}  // namespace tarvel
