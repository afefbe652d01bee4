/*
 * Sizes and centres the window this widget sits in, once, after a show that finds a screen.
 * showEvent queues configure, which lets frameFor compute the frame from the screen's available
 * area and applies it, or leaves the window alone if keepFrame has marked it. Both outcomes emit
 * windowConfigured and end the work, so later shows change nothing.
 */
#include "app/dashboards/kit/InitialWindowFrameConfigurator.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace tarvel {

InitialWindowFrameConfigurator::InitialWindowFrameConfigurator(QSize preferredSize, QWidget* parent)
    : QWidget(parent), m_preferredSize(preferredSize)
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

InitialWindowFrameConfigurator::Frame InitialWindowFrameConfigurator::frameFor(const QRect& visibleFrame,
                                                                             QSize preferredSize)
{
    const QRect area = visibleFrame.adjusted(inset, inset, -inset, -inset);
    // An area smaller than its two insets has a negative width, which becomes 0 here.
    const int width = std::max(0, std::min(area.width(), preferredSize.width()));
    const int height = std::max(0, std::min(area.height(), preferredSize.height()));
    // An inset area starting at 20 and 1000 wide, with a width of 800, puts the left edge at 20 +
    // 200 / 2 = 120.
    const QRect geometry(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width,
                         height);
    // The minimum is held to the frame itself; a larger one would make Qt enlarge the window
    // beyond the area on a small screen.
    return {geometry, QSize(std::min(width, minimumLimit.width()), std::min(height, minimumLimit.height()))};
}

void InitialWindowFrameConfigurator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    configureWindowIfNeeded();
}

void InitialWindowFrameConfigurator::configureWindowIfNeeded()
{
    // m_queued covers a second show that comes before the timer has fired.
    if (m_hasConfiguredWindow || m_queued)
        return;
    QWidget* top = window();
    if (!top || top == this)
        return;
    m_queued = true;
    // Later, once the window has been placed on a screen; the view or window may be gone by then.
    QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(top)] {
        // Cleared first, so that if configure finds no screen the next show can queue it again.
        m_queued = false;
        configure(target);
    });
}

namespace {

constexpr char keptFrameProperty[] = "tarvelKeptFrame";

}  // namespace

// The mark lives on the window and is read when the queued call runs, so it must be set before
// then.
void InitialWindowFrameConfigurator::keepFrame(QWidget& window) { window.setProperty(keptFrameProperty, true); }

void InitialWindowFrameConfigurator::configure(QPointer<QWidget> target)
{
    if (!target || m_hasConfiguredWindow)
        return;
    if (target->property(keptFrameProperty).toBool()) {
        m_hasConfiguredWindow = true;
        emit windowConfigured();
        return;
    }
    QScreen* screen = target->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;  // try again on the next show
    const Frame frame = frameFor(screen->availableGeometry(), m_preferredSize);
    // The minimum goes first, since a larger one set earlier would keep the window from taking the
    // new geometry.
    target->setMinimumSize(frame.minimumSize);
    target->setGeometry(frame.geometry);
    m_hasConfiguredWindow = true;
    emit windowConfigured();
}

}  // namespace tarvel
