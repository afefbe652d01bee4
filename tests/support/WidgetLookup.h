#pragma once

// Finding controls the way a screen reader does: by their accessible names.

#include <QString>
#include <QWidget>

namespace tarvel::test {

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
