#pragma once

#include <QLayoutItem>
#include <QMargins>
#include <QScrollArea>

class QVBoxLayout;
class QWidget;

namespace tarvel {

// A scroll area that shows what is behind it, around one page. How the page and the area
// share the space can change while both stay where they are in the widget tree, so that a
// dashboard changing its arrangement moves no widget from one parent to another.
class PageScrollArea : public QScrollArea {
    Q_OBJECT
public:
    enum class Fit {
        scrolls,        // the page takes the area's width and scrolls when taller than it
        fillsViewport,  // the page takes exactly the area's size and never scrolls
        fitsPage,       // the area is as tall as the page is at its width; the page above scrolls
    };

    PageScrollArea(QWidget* page, bool showsIndicators);

    Fit fit() const { return m_fit; }
    // `showsIndicators` matters only when the page scrolls.
    void setFit(Fit fit, bool showsIndicators = false);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    Fit m_fit = Fit::scrolls;
};

// Lays a widget out past the slot its layout gives it, by `overhang` on each side: the room a
// transparent holder needs to paint the shadows of what it holds where they would fall if
// the holder were not there. The holder's own margins take the room back, so what it holds
// lines up with the slot.
class OverhangingWidgetItem : public QWidgetItem {
public:
    OverhangingWidgetItem(QWidget* widget, QMargins overhang);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QRect geometry() const override;

private:
    QSize inSlot(QSize size) const;

    QMargins m_overhang;
};

// A scroll area that shows what is behind it, with the page as its widget; scroll bars only
// when `showsIndicators` and the page is taller than the area.
PageScrollArea* transparentScrollArea(QWidget* page, bool showsIndicators);

// A vertical stack on `owner` with the same margin on every edge.
QVBoxLayout* stackLayout(QWidget* owner, int margin, int spacing);

}  // namespace tarvel
