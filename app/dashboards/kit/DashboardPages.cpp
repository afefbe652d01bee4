#include "app/dashboards/kit/DashboardPages.h"

#include <QBoxLayout>
#include <QEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>

namespace tarvel {

PageScrollArea::PageScrollArea(QWidget* page, bool showsIndicators)
{
    setFrameShape(QFrame::NoFrame);
    // The cards and rows it holds take the focus and scroll it; the area itself has no name
    // a reader could say, so a click on its background leaves the focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidget(page);
    page->setAutoFillBackground(false);  // setWidget turns it on
    setFit(Fit::scrolls, showsIndicators);
}

void PageScrollArea::setFit(Fit fit, bool showsIndicators)
{
    m_fit = fit;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(fit == Fit::scrolls && showsIndicators ? Qt::ScrollBarAsNeeded
                                                                       : Qt::ScrollBarAlwaysOff);
    // A page that fills the viewport is sized here, not by the area, so that it is squeezed
    // to the area exactly as a page without a scroll area would be.
    setWidgetResizable(fit != Fit::fillsViewport);
    if (fit == Fit::fillsViewport && widget())
        widget()->setGeometry(viewport()->rect());
    updateGeometry();
}

bool PageScrollArea::hasHeightForWidth() const
{
    return m_fit == Fit::fitsPage || QScrollArea::hasHeightForWidth();
}

int PageScrollArea::heightForWidth(int width) const
{
    if (m_fit != Fit::fitsPage || !widget())
        return QScrollArea::heightForWidth(width);
    QWidget* page = widget();
    return page->hasHeightForWidth() ? page->heightForWidth(width) : page->sizeHint().height();
}

QSize PageScrollArea::sizeHint() const
{
    return m_fit == Fit::fitsPage && widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
}

QSize PageScrollArea::minimumSizeHint() const
{
    return m_fit == Fit::fitsPage && widget() ? widget()->minimumSizeHint() : QScrollArea::minimumSizeHint();
}

bool PageScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    // The page asks its layout for a new one; an area that takes the page's height passes the
    // request on to the layout the area stands in.
    if (watched == widget() && event->type() == QEvent::LayoutRequest && m_fit == Fit::fitsPage)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

void PageScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    if (m_fit == Fit::fillsViewport && widget())
        widget()->setGeometry(viewport()->rect());
}

void PageScrollArea::wheelEvent(QWheelEvent* event)
{
    // Nothing to scroll here: the page this one stands in scrolls instead.
    if (m_fit == Fit::fitsPage)
        event->ignore();
    else
        QScrollArea::wheelEvent(event);
}

OverhangingWidgetItem::OverhangingWidgetItem(QWidget* widget, QMargins overhang)
    : QWidgetItem(widget), m_overhang(overhang)
{
}

QSize OverhangingWidgetItem::inSlot(QSize size) const
{
    const auto less = [](int length, int by) { return length >= QWIDGETSIZE_MAX ? length : std::max(0, length - by); };
    return QSize(less(size.width(), m_overhang.left() + m_overhang.right()),
                 less(size.height(), m_overhang.top() + m_overhang.bottom()));
}

QSize OverhangingWidgetItem::sizeHint() const { return inSlot(QWidgetItem::sizeHint()); }
QSize OverhangingWidgetItem::minimumSize() const { return inSlot(QWidgetItem::minimumSize()); }
QSize OverhangingWidgetItem::maximumSize() const { return inSlot(QWidgetItem::maximumSize()); }

int OverhangingWidgetItem::heightForWidth(int width) const
{
    const int height = QWidgetItem::heightForWidth(width + m_overhang.left() + m_overhang.right());
    return height < 0 ? height : std::max(0, height - m_overhang.top() - m_overhang.bottom());
}

void OverhangingWidgetItem::setGeometry(const QRect& rect) { QWidgetItem::setGeometry(rect.marginsAdded(m_overhang)); }

QRect OverhangingWidgetItem::geometry() const { return QWidgetItem::geometry().marginsRemoved(m_overhang); }

PageScrollArea* transparentScrollArea(QWidget* page, bool showsIndicators)
{
    return new PageScrollArea(page, showsIndicators);
}

QVBoxLayout* stackLayout(QWidget* owner, int margin, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace tarvel
