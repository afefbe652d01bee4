/*
 * Breaks the items into rows in a single pass that serves both measuring and placing. layOut
 * gathers a row until the next item no longer fits, then finishRow turns it into a height and,
 * when applying, into geometries. heightForWidth runs the pass without applying and setGeometry
 * runs it with, so both agree on the row breaks. Empty items, such as hidden widgets, take neither
 * width nor spacing.
 */
#include "app/dashboards/kit/FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace tarvel {

FlowLayout::FlowLayout(int spacing, int rowSpacing, QWidget* parent)
    : ItemListLayout(parent), m_spacing(spacing), m_rowSpacing(rowSpacing)
{
}

int FlowLayout::layOut(const QRect& rect, bool apply) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    // Margins wider than the rect would otherwise leave a negative width to cap the items with.
    const int available = std::max(1, area.width());
    struct Placed {
        QLayoutItem* item;
        int x;
        int width;
    };
    int y = area.top();
    bool firstRow = true;
    QList<Placed> row;
    const auto heightAt = [](QLayoutItem* item, int width) {
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    };
    const auto finishRow = [&] {
        if (row.isEmpty())
            return;
        // The gap goes before a row, not after it, so none trails below the last one.
        if (!firstRow)
            y += m_rowSpacing;
        firstRow = false;
        // The height is known only once the row is complete, which is why items wait in the list
        // before they are placed.
        int height = 0;
        for (const Placed& p : row)
            height = std::max(height, heightAt(p.item, p.width));
        if (apply) {
            for (const Placed& p : row)
                p.item->setGeometry(QRect(area.left() + p.x, y, p.width, height));
        }
        y += height;
        row.clear();
    };
    int x = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const int wanted = std::max(item->minimumSize().width(), item->sizeHint().width());
        const int width = std::min(wanted, available);
        // With 200 available and spacing 8, items of 90, 100 and 60 break after the second: it
        // ends at 90 + 8 + 100 = 198, while the third would need 198 + 8 + 60 = 266.
        if (!row.isEmpty() && x + m_spacing + width > available) {
            finishRow();
            x = 0;
        }
        if (!row.isEmpty())
            x += m_spacing;
        row.append({item, x, width});
        x += width;
    }
    // The last row is still open here; without this its height would be left out and its items
    // never placed.
    finishRow();
    return y - area.top() + margins.top() + margins.bottom();
}

int FlowLayout::heightForWidth(int width) const { return layOut(QRect(0, 0, width, 0), false); }

QSize FlowLayout::sizeHint() const
{
    // Ideally all in one row.
    int width = 0;
    int shown = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        width += item->sizeHint().width();
        ++shown;
    }
    const QMargins margins = contentsMargins();
    width += std::max(0, shown - 1) * m_spacing + margins.left() + margins.right();
    return QSize(width, heightForWidth(width));
}

QSize FlowLayout::minimumSize() const
{
    // Any width will do: a row narrower than an item gives it the row and its height there.
    const QMargins margins = contentsMargins();
    int height = 0;
    // Only the tallest single item counts, since the height of the wrapped rows depends on the
    // width and comes from heightForWidth.
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            height = std::max(height, item->minimumSize().height());
    return QSize(margins.left() + margins.right() + 1, height + margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    layOut(rect, true);
}

}  // namespace tarvel
