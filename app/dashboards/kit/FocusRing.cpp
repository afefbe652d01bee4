#include "app/dashboards/kit/FocusRing.h"

#include "app/dashboards/kit/MonitorPalette.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace tarvel {
namespace {

FocusRing* installed = nullptr;

}  // namespace

void FocusRing::install()
{
    if (installed || !qApp)
        return;
    installed = new FocusRing(qApp);
    qApp->installEventFilter(installed);
}

QWidget* FocusRing::ringedWidget() { return installed ? installed->m_ringed.data() : nullptr; }

namespace {

QList<QWidget*> childWidgets(const QWidget* parent)
{
    return parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

}  // namespace

FocusRing::Memo FocusRing::remember(const QWidget* root)
{
    Memo memo;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !root->isAncestorOf(focus))
        return memo;
    for (QWidget* widget = focus; widget != root; widget = widget->parentWidget())
        memo.path.prepend(int(childWidgets(widget->parentWidget()).indexOf(widget)));
    memo.ringed = ringedWidget() == focus;
    return memo;
}

void FocusRing::restore(QWidget* root, const Memo& memo)
{
    if (memo.path.isEmpty())
        return;
    QWidget* widget = root;
    for (const int index : memo.path) {
        const QList<QWidget*> children = childWidgets(widget);
        if (index < 0 || index >= children.size())
            return;
        widget = children[index];
    }
    // The reason decides the ring: a control that showed one shows it again, one that was
    // clicked does not.
    widget->setFocus(memo.ringed ? Qt::TabFocusReason : Qt::MouseFocusReason);
}

bool FocusRing::showsRingFor(const QWidget* widget, Qt::FocusReason reason)
{
    const bool editsText = qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
                           qobject_cast<const QPlainTextEdit*>(widget) ||
                           qobject_cast<const QAbstractSpinBox*>(widget) ||
                           (qobject_cast<const QComboBox*>(widget) && static_cast<const QComboBox*>(widget)->isEditable());
    return editsText || reason != Qt::MouseFocusReason;
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A window that comes back to the front gives the focus back to the same control:
        // the ring stays as it was, and a control that was clicked gets none.
        const bool returning = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
        if (returning && m_ringed == widget)
            break;
        if (m_ringed && m_ringed != widget)
            m_ringed->update();
        m_ringed = showsRingFor(widget, returning ? Qt::MouseFocusReason : reason) ? widget : nullptr;
        widget->update();
        break;
    }
    case QEvent::FocusOut:
        // Kept while the window is only in the background, dropped when the focus moves on.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && m_ringed == widget)
            m_ringed = nullptr;
        widget->update();
        break;
    case QEvent::Paint:
        if (m_ringed == widget && widget->hasFocus() && !m_painting) {
            // The control paints first, then the ring goes over it.
            m_painting = true;
            static_cast<QObject*>(widget)->event(event);
            m_painting = false;
            paintRing(widget);
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::paintRing(QWidget* widget)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(widget->rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    // Round like the surfaces the controls draw; never rounder than half their height.
    const double radius = std::min({ring.height() / 2, ring.width() / 2, 12.0});
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(MonitorPalette::accent(), width));
    painter.drawRoundedRect(ring, radius, radius);
    // A dark line inside the accent one: on a control filled with the accent itself (the
    // popover's main button) the ring still stands out against the fill.
    const double step = (width + innerWidth) / 2;  // centre of one stroke to centre of the next
    const QRectF inner = ring.adjusted(step, step, -step, -step);
    const double innerRadius = std::max(0.0, radius - step);
    painter.setPen(QPen(MonitorPalette::base(), innerWidth));
    painter.drawRoundedRect(inner, innerRadius, innerRadius);
}

}  // namespace tarvel
