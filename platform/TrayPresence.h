#pragma once

#include <QObject>

namespace tarvel {

// Whether the desktop has a tray that can show the program's item now, followed as it comes
// and goes (a panel often starts after the programs of its session, and may restart).
class TrayPresence : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isAvailable() const = 0;

signals:
    void changed();
};

}  // namespace tarvel
