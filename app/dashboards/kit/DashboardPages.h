#pragma once

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace tarvel {

// A scroll area that shows what is behind it, with the page as its widget; scroll bars only
// when `showsIndicators` and the page is taller than the area.
QScrollArea* transparentScrollArea(QWidget* page, bool showsIndicators);

// A vertical stack on `owner` with the same margin on every edge.
QVBoxLayout* stackLayout(QWidget* owner, int margin, int spacing);

}  // namespace tarvel
