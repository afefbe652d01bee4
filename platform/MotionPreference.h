#pragma once

#include <QObject>

namespace tarvel {

// The desktop's wish for less motion (an accessibility setting). False until known.
class MotionPreference : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool reduceMotion() const = 0;

signals:
    void changed();
};

}  // namespace tarvel
