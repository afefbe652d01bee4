#include "app/dashboards/kit/DashboardAccessibility.h"

#include "app/core/texts/TarvelLocalization.h"
#include "app/dashboards/kit/DashboardLabel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace tarvel {
namespace {

constexpr char decorativeProperty[] = "tarvelDecorative";
constexpr char levelProperty[] = "tarvelLevel";
constexpr char readingStopProperty[] = "tarvelReadingStop";
constexpr char combinedProperty[] = "tarvelCombined";
constexpr char statusProperty[] = "tarvelStatus";
constexpr char listProperty[] = "tarvelList";
constexpr char listCurrentProperty[] = "tarvelListCurrent";
constexpr char unavailableProperty[] = "tarvelUnavailable";

// An item of a list: a reading stop straight inside one.
bool isListItem(const QWidget& widget)
{
    const QWidget* parent = widget.parentWidget();
    return parent && DashboardAccessibility::isList(*parent) && DashboardAccessibility::isReadingStop(widget);
}

// The items of a list a person can reach now, in reading order.
QList<QWidget*> listItems(const QWidget& list)
{
    QList<QWidget*> items;
    for (QWidget* child : DashboardAccessibility::readingOrder(list))
        if (!child->isHidden() && child->isEnabled() && DashboardAccessibility::isReadingStop(*child))
            items << child;
    return items;
}

// A description that only says the name again (a tooltip that repeats a button's name) is
// left out: a reader would say it twice.
QString unlessRepeated(const QString& description, const QString& name)
{
    return description.trimmed() == name.trimmed() ? QString() : description;
}

// Any plain widget of the program: a window, a named group, an unnamed pane, or a bar or
// ring filled to a fraction, read as a progress bar with the fraction in percent. Whether
// it is a level is asked each time: the interface may be made before the level is set.
class ContainerInterface : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ContainerInterface(QWidget* widget, QAccessible::Role role = QAccessible::Client)
        : QAccessibleWidget(widget, role)
    {
    }

    bool isLevel() const { return widget()->property(levelProperty).isValid(); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return isLevel() ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override
    {
        const double fraction = widget()->property(levelProperty).toDouble();
        return std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0) * 100;
    }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }

    QAccessible::Role role() const override
    {
        if (widget()->isWindow())
            return QAccessible::Window;
        if (isLevel())
            return QAccessible::ProgressBar;
        if (DashboardAccessibility::isList(*widget()))
            return QAccessible::List;
        if (isListItem(*widget()))
            return QAccessible::ListItem;
        const QAccessible::Role own = QAccessibleWidget::role();
        if (own == QAccessible::Client && !widget()->accessibleName().isEmpty())
            return QAccessible::Grouping;
        return own;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->isWindow() && widget()->accessibleName().isEmpty())
            return widget()->windowTitle();
        if (kind == QAccessible::Description)
            return unlessRepeated(QAccessibleWidget::text(kind), text(QAccessible::Name));
        return QAccessibleWidget::text(kind);
    }

    QList<QWidget*> children() const
    {
        if (widget()->property(combinedProperty).toBool())
            return {};
        return DashboardAccessibility::readingOrder(*widget());
    }

    int childCount() const override { return int(children().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> children = this->children();
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children[index]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        auto* widget = qobject_cast<QWidget*>(child->object());
        return widget ? int(children().indexOf(widget)) : -1;
    }
};

// A painted text: read as what it says, whole.
class LabelInterface : public ContainerInterface {
public:
    explicit LabelInterface(DashboardLabel* label) : ContainerInterface(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const DashboardLabel*>(widget())->text();
        return ContainerInterface::text(kind);
    }
};

// A control read as one node: what it shows is its name and value, its parts (painted child
// widgets, an open list in a window of its own) need no nodes. One main action does what a
// click does.
class ControlInterface : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Description)
            return unlessRepeated(QAccessibleWidget::text(kind), text(QAccessible::Name));
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return QStringList{mainAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override
    {
        if (action == mainAction())
            act();
        else
            QAccessibleWidget::doAction(action);
    }

protected:
    virtual QString mainAction() const = 0;
    virtual void act() = 0;
};

// A button of the program's own: its name is what it does, its painted parts are the name
// and need no nodes of their own.
class ButtonInterface : public ControlInterface {
public:
    explicit ButtonInterface(QAbstractButton* button)
        : ControlInterface(button, button->isCheckable() ? QAccessible::CheckBox : QAccessible::PushButton)
    {
    }

    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    // Asked each time: the interface may be made before the button is marked.
    bool isStatus() const { return widget()->property(statusProperty).toBool(); }

    QAccessible::Role role() const override
    {
        return isStatus() ? QAccessible::StaticText : ControlInterface::role();
    }

    QStringList actionNames() const override { return isStatus() ? QStringList() : ControlInterface::actionNames(); }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && button()->accessibleName().isEmpty())
            return button()->text();
        return ControlInterface::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->isDown();
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        state.disabled = state.disabled || DashboardAccessibility::isUnavailable(*button());
        return state;
    }

protected:
    QString mainAction() const override { return button()->isCheckable() ? toggleAction() : pressAction(); }
    void act() override { button()->click(); }
};

// A picker read as what it sets ("Sessions") with the choice as its value ("Up to 3"). Qt
// reads a picker's choice as its name on this desktop and leaves the setting to a label
// relation that not every reader follows.
class PickerInterface : public ControlInterface {
public:
    explicit PickerInterface(QComboBox* picker) : ControlInterface(picker, QAccessible::ComboBox) {}

    QComboBox* picker() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return picker()->currentText();
        if (kind == QAccessible::Name && picker()->accessibleName().isEmpty())
            return picker()->currentText();
        return ControlInterface::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = picker()->view() && picker()->view()->isVisible();
        return state;
    }

protected:
    QString mainAction() const override { return showMenuAction(); }
    void act() override { picker()->showPopup(); }
};

// The program as a whole: its windows, and also its open popups (the tray popover, a menu,
// a picker's list), which Qt leaves out, so a reader finds them while they are open.
class ApplicationInterface : public QAccessibleApplication {
public:
    static QObjectList windows()
    {
        QObjectList list;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->type() == Qt::Desktop || (window->type() == Qt::Popup && !window->isVisible()))
                continue;
            if (QAccessibleInterface* root = window->accessibleRoot(); root && root->object())
                list.append(root->object());
        }
        return list;
    }

    int childCount() const override { return int(windows().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QObjectList list = windows();
        return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? int(windows().indexOf(child->object())) : -1;
    }
};

QAccessibleInterface* dashboardInterface(const QString& className, QObject* object)
{
    if (object && object == QCoreApplication::instance() && className == QLatin1String("QApplication"))
        return new ApplicationInterface;
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("tarvel::DashboardLabel"))
        return new LabelInterface(static_cast<DashboardLabel*>(widget));
    // Qt's own buttons read well; the program's draw their parts as child widgets.
    if ((className.startsWith(QLatin1String("tarvel::")) || className == QLatin1String("QAbstractButton")) &&
        qobject_cast<QAbstractButton*>(widget))
        return new ButtonInterface(static_cast<QAbstractButton*>(widget));
    if (className == QLatin1String("QComboBox") && !qobject_cast<QComboBox*>(widget)->isEditable())
        return new PickerInterface(static_cast<QComboBox*>(widget));
    if (className == QLatin1String("tarvel::Announcer"))
        return new ContainerInterface(widget, QAccessible::Notification);
    if (className == QLatin1String("tarvel::Sparkline"))
        return new ContainerInterface(widget, QAccessible::Chart);
    // Reached only when no interface matched a more particular class of the widget.
    if (className == QLatin1String("QWidget"))
        return new ContainerInterface(widget);
    return nullptr;
}

// The scrolling areas around `widget`, innermost first.
QList<QAbstractScrollArea*> scrollAreasAround(const QWidget& widget)
{
    QList<QAbstractScrollArea*> areas;
    for (QWidget* w = widget.parentWidget(); w && !w->isWindow(); w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            areas << area;
    return areas;
}

// A focused widget that uses these keys itself: text fields, lists, pickers, menus.
bool usesScrollKeys(const QWidget& widget)
{
    for (const QWidget* w = &widget; w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QComboBox*>(w) ||
            qobject_cast<const QMenu*>(w) || w->inherits("QLineEdit") || w->inherits("QTextEdit") ||
            w->inherits("QPlainTextEdit") || w->inherits("QAbstractSpinBox") || w->inherits("QAbstractSlider"))
            return true;
    return false;
}

// The scroll bar move a key asks for, or none. Page keys scroll from any focused control;
// the arrows, Home and End only from a card or row (a button may use the arrows itself).
std::optional<QAbstractSlider::SliderAction> scrollAction(const QKeyEvent& key, const QWidget& focused)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier && modifiers != Qt::ControlModifier)
        return std::nullopt;
    if (usesScrollKeys(focused))
        return std::nullopt;
    switch (key.key()) {
    case Qt::Key_PageDown: return QAbstractSlider::SliderPageStepAdd;
    case Qt::Key_PageUp: return QAbstractSlider::SliderPageStepSub;
    default: break;
    }
    if (!DashboardAccessibility::isReadingStop(focused))
        return std::nullopt;
    switch (key.key()) {
    case Qt::Key_Down: return QAbstractSlider::SliderSingleStepAdd;
    case Qt::Key_Up: return QAbstractSlider::SliderSingleStepSub;
    case Qt::Key_End: return QAbstractSlider::SliderToMaximum;
    case Qt::Key_Home: return QAbstractSlider::SliderToMinimum;
    default: return std::nullopt;
    }
}

// Scrolls the innermost area around `focused` that can still move that way; an area already
// at its end passes the key to the one around it.
bool scrollAround(const QWidget& focused, QAbstractSlider::SliderAction action)
{
    for (QAbstractScrollArea* area : scrollAreasAround(focused)) {
        QScrollBar* bar = area->verticalScrollBar();
        const int before = bar->value();
        bar->triggerAction(action);
        if (bar->value() != before)
            return true;
    }
    return false;
}

// Tab in reading order, Enter on buttons and the scrolling keys, for every window of the
// program; a control or card that gets the focus from the keyboard comes into sight.
class KeyboardPath : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) {
            if (!watched->isWidgetType())
                return false;
            auto* widget = static_cast<QWidget*>(watched);
            if (isListItem(*widget))
                makeCurrent(*widget);
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
                bringIntoView(*widget);
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* focused = qobject_cast<QWidget*>(watched);
        if (!focused || focused != QApplication::focusWidget())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            auto* button = qobject_cast<QAbstractButton*>(focused);
            if (!button || !button->isEnabled() || DashboardAccessibility::isUnavailable(*button))
                return false;
            button->animateClick();
            return true;
        }
        if (isListItem(*focused)) {
            if (const std::optional<qsizetype> step = listStep(*key)) {
                const QList<QWidget*> items = listItems(*focused->parentWidget());
                const qsizetype at = items.indexOf(focused);
                const qsizetype to = std::clamp(*step == first ? 0 : *step == last ? items.size() - 1 : at + *step,
                                                qsizetype(0), items.size() - 1);
                if (at >= 0 && to != at)
                    items[to]->setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
        if (const auto action = scrollAction(*key, *focused))
            return scrollAround(*focused, *action);
        const bool forward = key->key() == Qt::Key_Tab && modifiers == Qt::NoModifier;
        const bool backward = key->key() == Qt::Key_Backtab ||
                              (key->key() == Qt::Key_Tab && modifiers == Qt::ShiftModifier);
        // Menus and open lists move by their own keys.
        if ((!forward && !backward) || qobject_cast<QMenu*>(focused) || qobject_cast<QAbstractItemView*>(focused))
            return false;
        const QList<QWidget*> path = DashboardAccessibility::keyboardPath(*focused->window());
        if (path.isEmpty())
            return false;
        qsizetype at = path.indexOf(focused);
        // Focus inside a control (the field of an editable picker) counts as on the control.
        for (QWidget* w = focused; at < 0 && w && !w->isWindow(); w = w->parentWidget())
            at = path.indexOf(w);
        const qsizetype count = path.size();
        const qsizetype next = at < 0 ? (forward ? 0 : count - 1) : (at + (forward ? 1 : count - 1)) % count;
        path[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

private:
    static constexpr qsizetype first = std::numeric_limits<qsizetype>::min();
    static constexpr qsizetype last = std::numeric_limits<qsizetype>::max();

    // Where a key moves the focus within a list: a step, or to its first or last item.
    static std::optional<qsizetype> listStep(const QKeyEvent& key)
    {
        const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
        const bool plain = modifiers == Qt::NoModifier;
        switch (key.key()) {
        case Qt::Key_Down: return plain ? std::optional<qsizetype>(1) : std::nullopt;
        case Qt::Key_Up: return plain ? std::optional<qsizetype>(-1) : std::nullopt;
        case Qt::Key_Home: return plain || modifiers == Qt::ControlModifier ? std::optional(first) : std::nullopt;
        case Qt::Key_End: return plain || modifiers == Qt::ControlModifier ? std::optional(last) : std::nullopt;
        default: return std::nullopt;
        }
    }

    // The list's Tab stop from now on, whatever Tab or a key brought the focus to.
    static void makeCurrent(QWidget& item)
    {
        for (QObject* sibling : item.parentWidget()->children())
            if (sibling != &item && sibling->property(listCurrentProperty).toBool())
                sibling->setProperty(listCurrentProperty, QVariant());
        item.setProperty(listCurrentProperty, true);
    }

    static void bringIntoView(QWidget& target)
    {
        // Innermost first: a row comes into its list, then the list into the page.
        QWidget* shown = &target;
        for (QAbstractScrollArea* area : scrollAreasAround(target)) {
            if (auto* scroll = qobject_cast<QScrollArea*>(area); scroll && scroll->widget() &&
                                                               scroll->widget()->isAncestorOf(shown))
                scroll->ensureWidgetVisible(shown, 0, 0);
            // An area with nothing to scroll is part of the page around it: that page brings
            // the target itself into sight, not the whole area.
            if (area->verticalScrollBar()->maximum() > 0)
                shown = area;
        }
    }
};

// The one stop of an exclusive group of buttons: its chosen button, or its first usable one
// while none is chosen. Arrow keys move among the others, as among radio buttons.
const QAbstractButton* groupStop(const QButtonGroup& group)
{
    if (QAbstractButton* chosen = group.checkedButton(); chosen && chosen->isVisible() && chosen->isEnabled())
        return chosen;
    for (const QAbstractButton* button : group.buttons())
        if (button->isVisible() && button->isEnabled())
            return button;
    return nullptr;
}

void collectPath(const QWidget& parent, QList<QWidget*>& path)
{
    for (QWidget* child : DashboardAccessibility::readingOrder(parent)) {
        if (child->isHidden() || !child->isEnabled())
            continue;
        // A list is one stop, whose keys reach the rest.
        if (DashboardAccessibility::isList(*child)) {
            if (QWidget* stop = DashboardAccessibility::listStop(*child)) {
                path.append(stop);
                collectPath(*stop, path);
            }
            continue;
        }
        // Qt moves Tab focus within such a group to the button focused last; the path keeps
        // it on the choice that holds.
        if (auto* button = qobject_cast<QAbstractButton*>(child);
            button && button->group() && button->group()->exclusive() && button->focusPolicy() != Qt::NoFocus) {
            if (groupStop(*button->group()) == button)
                path.append(button);
            continue;
        }
        // A card or row is a stop, and so are the controls it holds.
        if (DashboardAccessibility::isReadingStop(*child)) {
            path.append(child);
            collectPath(*child, path);
            continue;
        }
        // A scrolling area is a stop only in the tab chain Qt keeps; here its content is.
        if ((child->focusPolicy() & Qt::TabFocus) && !qobject_cast<QAbstractScrollArea*>(child)) {
            path.append(child);
            // A control's parts (a picker's list, a field's buttons) are reached through it.
            continue;
        }
        collectPath(*child, path);
    }
}

}  // namespace

void DashboardAccessibility::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&dashboardInterface);
        if (QCoreApplication* application = QCoreApplication::instance())
            application->installEventFilter(new KeyboardPath(application));
        return true;
    }();
    (void)installed;
}

QList<QWidget*> DashboardAccessibility::readingOrder(const QWidget& parent)
{
    QList<QWidget*> shown;
    QList<QWidget*> hidden;
    for (QObject* object : parent.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || isDecorative(*child))
            continue;
        (child->isHidden() ? hidden : shown).append(child);
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [](const QWidget* a, const QWidget* b) { return a->geometry().top() < b->geometry().top(); });
    QList<QWidget*> ordered;
    for (qsizetype start = 0; start < shown.size();) {
        // A widget belongs to the line while its middle lies above the line's lowest bottom.
        int bottom = shown[start]->geometry().bottom();
        qsizetype end = start + 1;
        while (end < shown.size() && shown[end]->geometry().center().y() <= bottom) {
            bottom = std::max(bottom, shown[end]->geometry().bottom());
            ++end;
        }
        QList<QWidget*> line(shown.begin() + start, shown.begin() + end);
        std::stable_sort(line.begin(), line.end(),
                         [](const QWidget* a, const QWidget* b) { return a->geometry().left() < b->geometry().left(); });
        ordered += line;
        start = end;
    }
    return ordered + hidden;
}

QList<QWidget*> DashboardAccessibility::keyboardPath(const QWidget& window)
{
    QList<QWidget*> path;
    collectPath(window, path);
    return path;
}

void DashboardAccessibility::setDecorative(QWidget& widget)
{
    widget.setProperty(decorativeProperty, true);
    widget.setFocusPolicy(Qt::NoFocus);
}

bool DashboardAccessibility::isDecorative(const QWidget& widget)
{
    return widget.property(decorativeProperty).toBool();
}

void DashboardAccessibility::setLevel(QWidget& widget, double fraction)
{
    const QVariant before = widget.property(levelProperty);
    widget.setProperty(levelProperty, fraction);
    if (before.isValid() && before.toDouble() != fraction && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(&widget, std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0) * 100);
        QAccessible::updateAccessibility(&event);
    }
}

void DashboardAccessibility::setReadingStop(QWidget& widget)
{
    widget.setProperty(readingStopProperty, true);
    widget.setFocusPolicy(Qt::TabFocus);
}

bool DashboardAccessibility::isReadingStop(const QWidget& widget)
{
    return widget.property(readingStopProperty).toBool();
}

void DashboardAccessibility::setList(QWidget& list)
{
    list.setProperty(listProperty, true);
}

bool DashboardAccessibility::isList(const QWidget& widget) { return widget.property(listProperty).toBool(); }

QWidget* DashboardAccessibility::listStop(const QWidget& list)
{
    const QList<QWidget*> items = listItems(list);
    for (QWidget* item : items)
        if (item->property(listCurrentProperty).toBool())
            return item;
    return items.value(0);
}

bool DashboardAccessibility::moveFocusFromGoing(const QList<QWidget*>& items, const QList<QWidget*>& going)
{
    const qsizetype at = items.indexOf(QApplication::focusWidget());
    if (at < 0 || !going.contains(items[at]))
        return true;
    const auto stays = [&](qsizetype i) { return !going.contains(items[i]) && !items[i]->isHidden(); };
    for (qsizetype i = at + 1; i < items.size(); ++i)
        if (stays(i)) {
            items[i]->setFocus(Qt::OtherFocusReason);
            return true;
        }
    for (qsizetype i = at - 1; i >= 0; --i)
        if (stays(i)) {
            items[i]->setFocus(Qt::OtherFocusReason);
            return true;
        }
    return false;
}

void DashboardAccessibility::setUnavailable(QWidget& widget, bool unavailable)
{
    if (isUnavailable(widget) == unavailable)
        return;
    widget.setProperty(unavailableProperty, unavailable);
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    changed.disabled = true;
    QAccessibleStateChangeEvent event(&widget, changed);
    QAccessible::updateAccessibility(&event);
}

bool DashboardAccessibility::isUnavailable(const QWidget& widget)
{
    return widget.property(unavailableProperty).toBool();
}

void DashboardAccessibility::setStatus(QWidget& widget)
{
    widget.setProperty(statusProperty, true);
    widget.setFocusPolicy(Qt::NoFocus);
    widget.setAttribute(Qt::WA_TransparentForMouseEvents);
    widget.unsetCursor();
}

void DashboardAccessibility::setCombined(QWidget& widget)
{
    widget.setProperty(combinedProperty, true);
}

QString DashboardAccessibility::clause(const QString& sentence)
{
    QString part = sentence.trimmed();
    // "…" ends a cut text, not a sentence: it stays.
    while (part.endsWith(u'。') || part.endsWith(u'．') || (part.endsWith(u'.') && !part.endsWith(QStringLiteral(".."))))
        part.chop(1);
    return part;
}

QString DashboardAccessibility::joined(const QStringList& parts, const TarvelLocalization& text)
{
    QStringList said;
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty() && !said.contains(part.trimmed()))
            said << part.trimmed();
    QString result = said.value(0);
    for (qsizetype i = 1; i < said.size(); ++i)
        result = text.localizedFormat(QStringLiteral("%@、%@"), {result, said[i]});
    return result;
}

QString DashboardAccessibility::figure(const QString& title, const QString& value, const QString& detail,
                                      const TarvelLocalization& text)
{
    return joined({text.localizedFormat(QStringLiteral("%@ %@"), {title, value}), detail}, text);
}

QString DashboardAccessibility::rates(const QString& title, const QString& sent, const QString& received,
                                     const TarvelLocalization& text)
{
    return joined({title, text.localizedFormat(QStringLiteral("送信 %@"), {sent}),
                   text.localizedFormat(QStringLiteral("受信 %@"), {received})},
                  text);
}

void DashboardAccessibility::nameChanged(QWidget& widget)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(&widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

}  // namespace tarvel
