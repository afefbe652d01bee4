#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tarvel {

// A dashboard's updates: the changes its sources publish in one pass are answered together,
// once, when control returns to the event loop; and none is drawn while nobody can see the
// dashboard (never shown, hidden, or its window minimised). The update held back then runs
// as soon as the dashboard can be seen again, before it is painted.
class DashboardUpdates : public QObject {
public:
    DashboardUpdates(QWidget& view, std::function<void()> update);

    // Asks for an update; several asked in one pass give one.
    void request();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isSeen() const;
    void followWindow();
    void releaseIfSeen();

    QWidget& m_view;
    std::function<void()> m_update;
    QPointer<QWidget> m_window;
    bool m_queued = false;
    bool m_held = false;
};

}  // namespace tarvel
