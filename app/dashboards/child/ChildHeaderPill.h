#pragma once

#include "app/dashboards/kit/HeaderPill.h"

namespace tarvel {

// The label of the child dashboard's settings button in the single-row header: a symbol and
// a title on a control-coloured surface, 38 high and as wide as its content.
class ChildHeaderPill : public HeaderPill {
    Q_OBJECT
public:
    ChildHeaderPill(const QString& icon, const QString& title, QWidget* parent = nullptr);
};

}  // namespace tarvel
