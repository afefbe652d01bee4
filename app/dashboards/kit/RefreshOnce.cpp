/*
 * Folds repeated requests into one queued call, using a flag set by the first request and cleared
 * as the call starts.
 */
#include "app/dashboards/kit/RefreshOnce.h"

#include <QMetaObject>
#include <QObject>

namespace tarvel {

RefreshOnce::RefreshOnce(QObject* context, std::function<void()> action)
    : m_context(context), m_action(std::move(action))
{
}

void RefreshOnce::request()
{
    if (m_pending || !m_context)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            // Cleared first, so a request made inside the action queues another run.
            m_pending = false;
            m_action();
        },
        Qt::QueuedConnection);
}

}  // namespace tarvel
