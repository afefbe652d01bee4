/*
 * Picks one widget by width and keeps the visibility of the others in step with that choice.
 * chosenIndex decides from size hints alone and changes nothing, so heightForWidth can ask about a
 * width that has not been applied yet. setGeometry makes the same choice, shows and hides the
 * widgets and records the index that chosen() reads, so chosen() is null until the first layout
 * pass.
 */
#include "app/dashboards/kit/FirstFittingLayout.h"

#include <QWidgetItem>

#include <algorithm>

namespace tarvel {

FirstFittingLayout::FirstFittingLayout(QWidget* parent) : ItemListLayout(parent)
{
}

void FirstFittingLayout::addAlternative(QWidget* widget)
{
    addWidget(widget);
}

QWidget* FirstFittingLayout::alternative(int index) const
{
    // value() gives null for an index outside the list, which covers the -1 of an empty layout.
    QLayoutItem* item = m_items.value(index);
    return item ? item->widget() : nullptr;
}

int FirstFittingLayout::chosenIndex(int width) const
{
    const QMargins margins = contentsMargins();
    const int available = width - margins.left() - margins.right();
    for (int i = 0; i < m_items.size(); ++i) {
        // A hidden alternative reports no size through its item, so ask the widget itself.
        QWidget* widget = alternative(i);
        const int ideal = widget ? widget->sizeHint().width() : m_items[i]->sizeHint().width();
        // With ideal widths of 900, 600 and 400, an available 700 picks index 1; at 300 the loop
        // finds nothing and the last, index 2, is taken.
        if (ideal <= available)
            return i;
    }
    return int(m_items.size()) - 1;
}

QWidget* FirstFittingLayout::chosen() const
{
    return alternative(m_shown);
}

Qt::Orientations FirstFittingLayout::expandingDirections() const
{
    Qt::Orientations directions;
    for (int i = 0; i < m_items.size(); ++i) {
        QWidget* widget = alternative(i);
        const QSizePolicy policy = widget ? widget->sizePolicy() : QSizePolicy();
        // Hidden alternatives count too, so the answer does not change with the one on show.
        if (policy.expandingDirections() & Qt::Vertical)
            directions |= Qt::Vertical;
    }
    return directions | Qt::Horizontal;
}

int FirstFittingLayout::heightForWidth(int width) const
{
    const int index = chosenIndex(width);
    QWidget* widget = alternative(index);
    if (!widget)
        return 0;
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    const int height = widget->hasHeightForWidth() ? widget->heightForWidth(inner) : widget->sizeHint().height();
    return height + margins.top() + margins.bottom();
}

QSize FirstFittingLayout::sizeHint() const
{
    QWidget* first = alternative(0);
    if (!first)
        return QSize(0, 0);
    const QMargins margins = contentsMargins();
    return first->sizeHint() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FirstFittingLayout::minimumSize() const
{
    // The last alternative alone sets the minimum. Counting the earlier, possibly wider ones could
    // stop the layout from ever becoming narrow enough to pass them over.
    QWidget* last = alternative(int(m_items.size()) - 1);
    if (!last)
        return QSize(0, 0);
    const QMargins margins = contentsMargins();
    return last->minimumSizeHint().expandedTo(last->minimumSize())
           + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FirstFittingLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const int index = chosenIndex(rect.width());
    const QRect inner = rect.marginsRemoved(contentsMargins());
    for (int i = 0; i < m_items.size(); ++i) {
        QWidget* widget = alternative(i);
        if (!widget)
            continue;
        if (i == index) {
            widget->setGeometry(inner);
            // isHidden, unlike isVisible, does not depend on the ancestors, so a pass inside a
            // window not yet shown still sees each widget's own state. The geometry is set first,
            // so the widget appears in its final place.
            if (widget->isHidden())
                widget->show();
        } else if (!widget->isHidden()) {
            widget->hide();
        }
    }
    m_shown = index;
}

}  // namespace tarvel
