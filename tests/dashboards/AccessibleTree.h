#pragma once

// Walks what assistive technology sees of a window through Qt's accessibility interfaces
// (the tree the AT-SPI bridge exports) and lists what a person could not learn from it.

#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/DashboardLabel.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

namespace tarvel::test {

struct AccessibleNode {
    QAccessibleInterface* node = nullptr;
    QWidget* widget = nullptr;
    int depth = 0;
    QString path;  // the names of its ancestors and itself, for messages
};

inline QString roleName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Window: return QStringLiteral("window");
    case QAccessible::Grouping: return QStringLiteral("group");
    case QAccessible::StaticText: return QStringLiteral("text");
    case QAccessible::PushButton: return QStringLiteral("button");
    case QAccessible::CheckBox: return QStringLiteral("check box");
    case QAccessible::RadioButton: return QStringLiteral("radio button");
    case QAccessible::ComboBox: return QStringLiteral("combo box");
    case QAccessible::EditableText: return QStringLiteral("text field");
    case QAccessible::ProgressBar: return QStringLiteral("progress bar");
    case QAccessible::Chart: return QStringLiteral("chart");
    case QAccessible::Client: return QStringLiteral("pane");
    case QAccessible::List: return QStringLiteral("list");
    case QAccessible::ListItem: return QStringLiteral("list item");
    case QAccessible::ScrollBar: return QStringLiteral("scroll bar");
    case QAccessible::PopupMenu: return QStringLiteral("menu");
    case QAccessible::MenuItem: return QStringLiteral("menu item");
    default: return QStringLiteral("role %1").arg(int(role));
    }
}

// One line per node, indented by depth: role, name and, for figures, the value.
inline QString describe(QAccessibleInterface& node)
{
    QString line = roleName(node.role());
    const QString name = node.text(QAccessible::Name);
    if (!name.isEmpty())
        line += QStringLiteral(" \"%1\"").arg(name);
    if (QAccessibleValueInterface* value = node.valueInterface())
        line += QStringLiteral(" = %1").arg(value->currentValue().toDouble());
    if (node.state().invisible)
        line += QStringLiteral(" (hidden)");
    return line;
}

inline void walkAccessible(QAccessibleInterface& node, int depth, const QString& path,
                           std::vector<AccessibleNode>& nodes, QStringList& faults)
{
    const QString here = path.isEmpty() ? describe(node) : path + QStringLiteral(" › ") + describe(node);
    nodes.push_back({&node, qobject_cast<QWidget*>(node.object()), depth, here});
    for (int i = 0; i < node.childCount(); ++i) {
        QAccessibleInterface* child = node.child(i);
        if (!child) {
            faults << here + QStringLiteral(": child %1 missing").arg(i);
            continue;
        }
        // A reader moves both down and up the tree; both ways must agree.
        if (child->parent() != &node)
            faults << here + QStringLiteral(": child %1 names another parent").arg(i);
        if (node.indexOfChild(child) != i)
            faults << here + QStringLiteral(": child %1 is found at %2").arg(i).arg(node.indexOfChild(child));
        walkAccessible(*child, depth + 1, here, nodes, faults);
    }
}

struct AccessibleTree {
    std::vector<AccessibleNode> nodes;
    QStringList faults;

    explicit AccessibleTree(QObject& root)
    {
        DashboardAccessibility::install();
        QAccessibleInterface* top = QAccessible::queryAccessibleInterface(&root);
        if (!top) {
            faults << QStringLiteral("no interface");
            return;
        }
        walkAccessible(*top, 0, QString(), nodes, faults);
        check(root);
    }

    QString listing() const
    {
        QString text;
        for (const AccessibleNode& n : nodes)
            text += QString(n.depth * 2, u' ') + describe(*n.node) + u'\n';
        return text;
    }

    // The nodes a person meets (shown ones), in reading order.
    std::vector<const AccessibleNode*> shown() const
    {
        std::vector<const AccessibleNode*> result;
        for (const AccessibleNode& n : nodes)
            if (!n.node->state().invisible)
                result.push_back(&n);
        return result;
    }

    // The shown nodes under the first node of that role whose name is `name`, that one included.
    std::vector<const AccessibleNode*> under(const QString& name, QAccessible::Role role = QAccessible::Grouping) const
    {
        std::vector<const AccessibleNode*> result;
        int depth = -1;
        for (const AccessibleNode* n : shown()) {
            if (depth >= 0 && n->depth <= depth)
                break;
            if (depth < 0 && n->node->text(QAccessible::Name) == name && n->node->role() == role)
                depth = n->depth;
            if (depth >= 0)
                result.push_back(n);
        }
        return result;
    }

    QStringList names(const std::vector<const AccessibleNode*>& of) const
    {
        QStringList result;
        for (const AccessibleNode* n : of)
            if (!n->node->text(QAccessible::Name).isEmpty())
                result << n->node->text(QAccessible::Name);
        return result;
    }

private:
    static bool isControl(QAccessible::Role role)
    {
        switch (role) {
        case QAccessible::PushButton: case QAccessible::CheckBox: case QAccessible::RadioButton:
        case QAccessible::ComboBox: case QAccessible::EditableText: case QAccessible::Slider:
        case QAccessible::SpinBox: case QAccessible::ButtonMenu: case QAccessible::ButtonDropDown:
        case QAccessible::PageTab: case QAccessible::MenuItem: case QAccessible::Link:
            return true;
        default:
            return false;
        }
    }

    // The widget's class and its parents' classes, to tell which one a message means.
    static QString classes(const QWidget& widget)
    {
        QStringList names;
        for (const QWidget* w = &widget; w && names.size() < 4; w = w->parentWidget())
            names << QString::fromLatin1(w->metaObject()->className()) + u' ' + QString::number(w->width()) + u'x' +
                         QString::number(w->height());
        return names.join(QStringLiteral(" in "));
    }

    // Whether the widget alone (its children left out) puts any pixel on the screen.
    static bool paintsAnything(QWidget& widget)
    {
        if (widget.size().isEmpty())
            return false;
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(line[x]) > 0)
                    return true;
        }
        return false;
    }

    // A figure with nothing to say what it is: "6.7 GB", "44%".
    static bool isBareFigure(const QString& text)
    {
        static const QRegularExpression figure(
            QStringLiteral("^[↑↓]?\\s*[-+]?[0-9][0-9.,]*\\s*(B|KB|MB|GB|TB|%|bps|Kbps|Mbps|Gbps)$"));
        return figure.match(text.trimmed()).hasMatch();
    }

    // What a reader says twice, or says wrongly joined, in one read text.
    static QStringList readingFaults(const QString& name, const QString& description)
    {
        QStringList found;
        static const QRegularExpression doubledStop(QStringLiteral("。。|(?<![.])[.][.](?![.])|．．"));
        for (const QString& text : {name, description})
            if (text.contains(doubledStop))
                found << QStringLiteral("a doubled stop in \"%1\"").arg(text);
        if (!description.trimmed().isEmpty() && description.trimmed() == name.trimmed())
            found << QStringLiteral("a description that repeats the name \"%1\"").arg(name);
        static const QRegularExpression separator(QStringLiteral("、|, "));
        const QStringList clauses = name.split(separator, Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < clauses.size(); ++i)
            if (clauses.indexOf(clauses[i]) < i)
                found << QStringLiteral("\"%1\" said twice in \"%2\"").arg(clauses[i], name);
        if (clauses.size() > 1)
            for (const QString& clause : clauses)
                if (isBareFigure(clause))
                    found << QStringLiteral("the figure \"%1\" read without its label in \"%2\"").arg(clause, name);
        return found;
    }

    // The name of the nearest named group around a node, which says what its figures are.
    QString groupName(const AccessibleNode& of) const
    {
        const auto at = std::find_if(nodes.begin(), nodes.end(), [&](const AccessibleNode& n) { return &n == &of; });
        int depth = of.depth;
        for (auto it = std::make_reverse_iterator(at); it != nodes.rend(); ++it) {
            if (it->depth >= depth)
                continue;
            depth = it->depth;
            if (it->node->role() == QAccessible::Grouping && !it->node->text(QAccessible::Name).trimmed().isEmpty())
                return it->node->text(QAccessible::Name);
        }
        return QString();
    }

    void check(QObject& root)
    {
        QSet<QWidget*> reached;
        for (const AccessibleNode* n : shown()) {
            QAccessibleInterface& node = *n->node;
            const QString name = node.text(QAccessible::Name).trimmed();
            const QAccessible::Role role = node.role();
            if (n->widget)
                reached.insert(n->widget);
            for (const QString& fault : readingFaults(name, node.text(QAccessible::Description)))
                faults << n->path + QStringLiteral(": ") + fault;
            if (role == QAccessible::StaticText && isBareFigure(name) && groupName(*n).isEmpty())
                faults << n->path + QStringLiteral(": a figure outside any named group");
            if (isControl(role) && name.isEmpty())
                faults << n->path + QStringLiteral(": a control without a name");
            // A symbol's own name ("arrow.clockwise") says nothing to a person.
            static const QRegularExpression symbolName(QStringLiteral("^[a-z]+(\\.[a-z0-9]+)+$"));
            if (isControl(role) && name.contains(symbolName))
                faults << n->path + QStringLiteral(": a control named by its symbol");
            if (auto* label = qobject_cast<DashboardLabel*>(n->widget); label && !label->text().isEmpty()) {
                if (role != QAccessible::StaticText || name.isEmpty())
                    faults << n->path + QStringLiteral(": shows \"%1\" but does not read it").arg(label->text());
            }
            if (auto* label = qobject_cast<QLabel*>(n->widget); label && !label->text().isEmpty() && name.isEmpty())
                faults << n->path + QStringLiteral(": shows \"%1\" but does not read it").arg(label->text());
            if ((role == QAccessible::ProgressBar || role == QAccessible::Chart) && name.isEmpty())
                faults << n->path + QStringLiteral(": a figure without a name");
            if (role == QAccessible::ProgressBar && !node.valueInterface())
                faults << n->path + QStringLiteral(": a level without a value");
            // Anything else that draws and has nothing to say for itself: a painted text or
            // figure that no one can read, or decoration left in the tree.
            if (n->widget && node.childCount() == 0 && name.isEmpty() && !isControl(role) && !node.valueInterface() &&
                paintsAnything(*n->widget))
                faults << n->path + QStringLiteral(": paints but says nothing (%1)").arg(classes(*n->widget));
        }
        // Every shown text of the window has a node.
        if (auto* window = qobject_cast<QWidget*>(&root)) {
            for (QWidget* widget : window->findChildren<QWidget*>()) {
                if (!widget->isVisible() || reached.contains(widget))
                    continue;
                const bool text = (qobject_cast<DashboardLabel*>(widget) &&
                                   !static_cast<DashboardLabel*>(widget)->text().isEmpty()) ||
                                  (qobject_cast<QLabel*>(widget) && !static_cast<QLabel*>(widget)->text().isEmpty());
                if ((text || qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                     qobject_cast<QComboBox*>(widget)) && !insideReached(*widget, reached))
                    faults << QStringLiteral("%1 \"%2\" is shown but has no node")
                                  .arg(QString::fromLatin1(widget->metaObject()->className()), widget->accessibleName());
            }
        }
    }

    // A widget inside a control (the parts of a combo box) is read through that control.
    static bool insideReached(QWidget& widget, const QSet<QWidget*>& reached)
    {
        for (QWidget* p = widget.parentWidget(); p; p = p->parentWidget())
            if (reached.contains(p) && QAccessible::queryAccessibleInterface(p)->childCount() == 0)
                return true;
        return false;
    }
};

// The controls the focus visits from the first one of the window's keyboard path, pressing
// Tab (or Shift+Tab) once for each and once more, as a person does.
inline QList<QWidget*> tabThrough(QWidget& window, bool backwards = false)
{
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    test::settle();
    QList<QWidget*> visited;
    const QList<QWidget*> start = DashboardAccessibility::keyboardPath(window);
    if (start.isEmpty())
        return visited;
    start.first()->setFocus(Qt::OtherFocusReason);
    visited << QApplication::focusWidget();
    // Focus in a window leaves only the chosen button of an exclusive group on the path.
    const QList<QWidget*> path = DashboardAccessibility::keyboardPath(window);
    for (qsizetype i = 0; i < path.size(); ++i) {
        QKeyEvent press(QEvent::KeyPress, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        visited << QApplication::focusWidget();
    }
    return visited;
}

// Whether every control a person can use in the window is on its keyboard path, and the
// path runs in the order the accessible tree reads.
inline QStringList keyboardPathFaults(QWidget& window, const AccessibleTree& tree)
{
    QStringList faults;
    const QList<QWidget*> path = DashboardAccessibility::keyboardPath(window);
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // A status drawn as a pill is read as text, not used.
        const bool control = (qobject_cast<QAbstractButton*>(widget) &&
                              QAccessible::queryAccessibleInterface(widget)->role() != QAccessible::StaticText) ||
                             qobject_cast<QComboBox*>(widget) || qobject_cast<QLineEdit*>(widget);
        // A choice of an exclusive group is reached through the group's chosen one.
        auto* button = qobject_cast<QAbstractButton*>(widget);
        const bool otherChoice = button && button->group() && button->group()->exclusive() && !button->isChecked();
        if (control && widget->isVisible() && widget->isEnabled() && !path.contains(widget) && !otherChoice &&
            !qobject_cast<QComboBox*>(widget->parentWidget()))
            faults << QStringLiteral("%1 \"%2\" is not on the keyboard path")
                          .arg(QString::fromLatin1(widget->metaObject()->className()),
                               QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name));
    }
    QList<QWidget*> read;
    for (const AccessibleNode* n : tree.shown())
        if (path.contains(n->widget))
            read << n->widget;
    if (read != path)
        faults << QStringLiteral("the keyboard path and the reading order differ");
    return faults;
}

}  // namespace tarvel::test
