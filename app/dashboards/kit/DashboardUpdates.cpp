/*
 * Merges update requests into one queued call of the callback and holds that call back while the
 * view is hidden or its window minimised. A queued call that finds the view unseen only sets
 * m_held. The event filter, installed on the view and on the window holding it, then runs the held
 * update on a show or window state change.
 */
#include "app/dashboards/kit/DashboardUpdates.h"

#include <QEvent>

namespace tarvel {

DashboardUpdates::DashboardUpdates(QWidget& view, std::function<void()> update)
    : QObject(&view), m_view(view), m_update(std::move(update))
{
    m_view.installEventFilter(this);
    followWindow();
}

void DashboardUpdates::request()
{
    if (m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the callback runs, so a request made from inside it queues another pass
        // instead of being dropped.
        m_queued = false;
        if (!isSeen()) {
            m_held = true;
            return;
        }
        m_held = false;
        m_update();
    }, Qt::QueuedConnection);
}

bool DashboardUpdates::isSeen() const
{
    return m_view.isVisible() && !m_view.window()->isMinimized();
}

void DashboardUpdates::followWindow()
{
    // The dashboard is made first and put into its window after; it follows whichever window
    // holds it now.
    QWidget* window = m_view.window() == &m_view ? nullptr : m_view.window();
    if (window == m_window)
        return;
    // The QPointer is null here if the old window has been destroyed.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

void DashboardUpdates::releaseIfSeen()
{
    if (m_held && isSeen()) {
        m_held = false;
        m_update();
    }
}

bool DashboardUpdates::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        if (watched == &m_view)
            followWindow();
        break;
    case QEvent::Show:
        if (watched == &m_view)
            followWindow();
        releaseIfSeen();
        break;
    case QEvent::WindowStateChange:
        if (watched == m_window || watched == &m_view)
            releaseIfSeen();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tarvel
