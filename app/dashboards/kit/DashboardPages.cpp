#include "app/dashboards/kit/DashboardPages.h"

#include <QBoxLayout>
#include <QScrollArea>

namespace tarvel {

QScrollArea* transparentScrollArea(QWidget* page, bool showsIndicators)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The cards and rows it holds take the focus and scroll it; the area itself has no name
    // a reader could say, so a click on its background leaves the focus where it was.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(showsIndicators ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(page);
    page->setAutoFillBackground(false);  // setWidget turns it on
    return scroll;
}

QVBoxLayout* stackLayout(QWidget* owner, int margin, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace tarvel
