#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace tarvel {

class TarvelLocalization;

// What assistive technology reads of the program's own widgets. A painted text is static
// text with its whole text as name, even where the paint ends it in "…"; a container with
// a name is a named group; every container lists its children top to bottom and, within a
// line, left to right, whatever order they were made in; a figure carries a value beside
// its name; decoration has no node at all.
namespace DashboardAccessibility {

// Puts the interfaces and the keyboard path in place; once per process, every later call
// does nothing. The keyboard path: Tab and Shift+Tab move through the controls of a window
// in reading order, Enter and Return press the focused button as Space does.
void install();

// The children a person meets in `parent`, in the order they see them: shown ones by lines
// from the top, each line from the left, then hidden ones as they were made. Decoration is
// left out.
QList<QWidget*> readingOrder(const QWidget& parent);

// The controls Tab reaches in `window`, in reading order.
QList<QWidget*> keyboardPath(const QWidget& window);

// Decoration (a symbol beside a text that says the same, a dot in a state colour, a
// divider): its container reads past it.
void setDecorative(QWidget& widget);
bool isDecorative(const QWidget& widget);

// A bar or ring filled to a fraction (0…1) of its length: read as a progress bar whose
// value is the fraction in percent. The widget's accessible name says what it measures.
void setLevel(QWidget& widget, double fraction);

// Tells assistive technology that the widget's name changed (a painted text, a figure).
void nameChanged(QWidget& widget);

// A card or a row a person reads as a whole: Tab stops on it in reading order, as on the
// controls, so a keyboard reaches everything a column holds; the scrolling column around it
// brings it into view and scrolls by the arrow, page, Home and End keys while it has the
// focus. A click does not focus it.
void setReadingStop(QWidget& widget);
bool isReadingStop(const QWidget& widget);

// A list of reading stops (events): one Tab stop, its focused item or, before any, its first;
// Up, Down, Home and End move the focus among the items. The list's children that are
// reading stops are its items, in reading order.
void setList(QWidget& list);
bool isList(const QWidget& widget);
// The list's item Tab stops on now, or none while it holds no shown item.
QWidget* listStop(const QWidget& list);
// Before some items of a list go (or show something else): the focus on one of them moves to
// the nearest item that stays, the next one or else the one before, so that a reader stays
// in the list on an item that is still what it was. False when the focus is on a going item
// and no item stays.
bool moveFocusFromGoing(const QList<QWidget*>& items, const QList<QWidget*>& going);

// A control that cannot act now yet keeps the focus it holds (a button whose work is
// running): read as disabled, pressed by no key. Qt would move the focus of a disabled
// widget on to whatever its own focus chain holds next.
void setUnavailable(QWidget& widget, bool unavailable);
bool isUnavailable(const QWidget& widget);

// A status drawn like a control (a pill): read as text with its value, never focused or
// pressed, since pressing it would do nothing.
void setStatus(QWidget& widget);

// One node whose name says everything its children show (an event, a model row): its
// children have no nodes of their own, so nothing is read twice.
void setCombined(QWidget& widget);

// A sentence made a part of a longer read text: its closing stop goes, since the text that
// holds it puts its own stop after it ("…です。" and "。" would read as "。。").
QString clause(const QString& sentence);

// The parts of one read text joined as the display language lists things ("a、b" or "a, b"),
// each said once: empty parts and parts already said are left out.
QString joined(const QStringList& parts, const TarvelLocalization& text);

// A figure card read with what it shows, its title leading its value: "CPU 29%, 8 cores".
QString figure(const QString& title, const QString& value, const QString& detail, const TarvelLocalization& text);
// A pair of network rates read with their directions: "Network, sent 10.2 Kbps, received 961.8 Kbps".
QString rates(const QString& title, const QString& sent, const QString& received, const TarvelLocalization& text);

}  // namespace DashboardAccessibility

}  // namespace tarvel
