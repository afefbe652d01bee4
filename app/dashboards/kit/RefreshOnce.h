#pragma once

#include <QPointer>

#include <functional>

class QObject;

namespace tarvel {

// Runs an action once control is back in the event loop, however often it was asked for
// before then: the signals of one measurement or poll arrive in a burst and are answered
// together. Nothing runs once the context object is gone.
class RefreshOnce {
public:
    RefreshOnce(QObject* context, std::function<void()> action);

    void request();

private:
    QPointer<QObject> m_context;
    std::function<void()> m_action;
    bool m_pending = false;
};

}  // namespace tarvel
