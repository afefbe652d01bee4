#pragma once

// Widget tests: the one application object they need, and finding controls the way a
// screen reader does, by their accessible names.

#include <QApplication>
#include <QString>
#include <QWidget>

namespace tarvel::test {

// The process-wide QApplication; call it before creating any widget.
inline QApplication& widgetsApplication()
{
    static int argc = 1;
    static char name[] = "tarvel-widget-tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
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
