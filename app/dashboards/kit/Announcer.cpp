#include "app/dashboards/kit/Announcer.h"

#include <QAccessible>

namespace tarvel {

Announcer::Announcer(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
}

void Announcer::announce(const QString& text)
{
    setAccessibleName(text);
    if (QAccessible::isActive()) {
        // Qt's AT-SPI bridge passes alerts over; a notification that comes to show is what the
        // screen readers of this desktop speak, so the node shows anew for each news.
        for (const QAccessible::Event type : {QAccessible::ObjectHide, QAccessible::ObjectShow, QAccessible::Alert}) {
            QAccessibleEvent event(this, type);
            QAccessible::updateAccessibility(&event);
        }
    }
    emit announced(text);
}

void Announcer::reword(const QString& text)
{
    if (text != accessibleName())
        setAccessibleName(text);
}

}  // namespace tarvel
