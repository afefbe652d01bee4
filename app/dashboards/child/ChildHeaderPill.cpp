/*
 * Builds a header pill from an icon and a title and gives it the control fill.
 */
#include "app/dashboards/child/ChildHeaderPill.h"

#include "app/dashboards/kit/MonitorPalette.h"

namespace tarvel {

ChildHeaderPill::ChildHeaderPill(const QString& icon, const QString& title, QWidget* parent)
    : HeaderPill(icon, title, false, parent)
{
    setFill(MonitorPalette::controlFill());
}

}  // namespace tarvel
