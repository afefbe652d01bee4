#pragma once

// Widget tests: the one application object they need, and finding controls the way a
// screen reader does, by their accessible names.

#include "tests/dashboards/WidgetTestSupport.h"

#include <QApplication>
#include <QString>
#include <QWidget>

namespace tarvel::test {

// The process-wide QApplication; call it before creating any widget. Never destroyed: once
// a view has loaded the symbol font, destroying it during exit crashes in the font clean-up.
inline QApplication& widgetsApplication()
{
    return widgetApplication();
}

// The first widget of type T below root with that accessible name, or nullptr.
template <typename T = QWidget>
T* findByAccessibleName(const QWidget* root, const QString& name)
{
    for (T* widget : root->findChildren<T*>()) {
        if (widget->accessibleName() == name)
            return widget;
    }
    return nullptr;
}

}  // namespace tarvel::test
