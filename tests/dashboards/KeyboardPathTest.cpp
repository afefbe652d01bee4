/*
 * Drives the keyboard path and the spoken level of a widget through real Qt key and accessibility
 * events. Both keyboard tests build a Row, wait for its window to be active, give one button the
 * focus and then send keys to whatever holds it, reading the outcome from the focus widget or the
 * button itself. The level test listens through one process-wide update handler that writes into a
 * vector reached by a static pointer, so both are taken down before that vector goes.
 */
#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/FocusRing.h"

#include "tests/dashboards/WidgetTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

namespace tarvel {
namespace {

// A window of buttons in a row, with the program's keyboard path in place and the window active.
struct Row {
    explicit Row(int count)
    {
        // Each Row installs again, so both calls have to bear being repeated within one process.
        DashboardAccessibility::install();
        FocusRing::install();
        auto* layout = new QHBoxLayout(&window);
        for (int i = 0; i < count; ++i) {
            auto* button = new QPushButton(QStringLiteral("B%1").arg(i));
            button->setFocusPolicy(Qt::StrongFocus);
            layout->addWidget(button);
            buttons.push_back(button);
        }
        window.resize(600, 80);
        window.show();
        // Activation is a request that the window system grants later. A test therefore waits for
        // isActiveWindow() before it relies on the focus.
        window.activateWindow();
    }

    // Sends a key as a person presses it, to whatever holds the focus.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        // sendEvent needs a receiver, so some widget must hold the focus before a key is pressed.
        // No release is sent.
        QApplication::sendEvent(QApplication::focusWidget(), &event);
    }

    // Answers "none" both when nothing has the focus and when the focus is on something other than
    // a push button.
    QString focused() const
    {
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        return button ? button->text() : QStringLiteral("none");
    }

    // First: widgets need the application.
    QApplication& application = test::widgetApplication();
    QWidget window;
    // Not owned here: the layout made the buttons children of the window, which deletes them.
    std::vector<QPushButton*> buttons;
};

TEST(KeyboardPath, TabAndShiftTabGoRoundTheUsableControlsAndNeverStopOnADisabledOne)
{
    Row row(4);
    ASSERT_TRUE(test::spinUntil([&] { return row.window.isActiveWindow(); }));
    row.buttons[1]->setEnabled(false);
    row.buttons[0]->setFocus(Qt::TabFocusReason);

    // Each step starts where the one before ended. From B0, Tab skips the disabled B1 to B2, goes
    // on to B3 and wraps to B0. Going back works both as Tab with Shift and as Backtab, and the
    // last step passes B1 again from B2 to B0.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* expected;
    } steps[] = {
        {Qt::Key_Tab, Qt::NoModifier, "B2"},    {Qt::Key_Tab, Qt::NoModifier, "B3"},
        {Qt::Key_Tab, Qt::NoModifier, "B0"},    {Qt::Key_Tab, Qt::ShiftModifier, "B3"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "B2"}, {Qt::Key_Backtab, Qt::ShiftModifier, "B0"},
    };
    for (const auto& step : steps) {
        Row::press(step.key, step.modifiers);
        EXPECT_EQ(row.focused(), QString::fromLatin1(step.expected));
    }
}

TEST(KeyboardPath, ReturnAndEitherEnterPressTheFocusedButton)
{
    Row row(2);
    ASSERT_TRUE(test::spinUntil([&] { return row.window.isActiveWindow(); }));
    int clicks = 0;
    QObject::connect(row.buttons[1], &QPushButton::clicked, [&] { ++clicks; });
    row.buttons[1]->setFocus(Qt::TabFocusReason);

    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool presses;
    } cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, true},
        {"Enter of the keypad", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Enter", Qt::Key_Enter, Qt::NoModifier, true},
        {"Control+Return", Qt::Key_Return, Qt::ControlModifier, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clicks add up across the cases, so each is judged by the difference. Waiting for the
        // click also means the button is up again before the next key.
        const int before = clicks;
        Row::press(c.key, c.modifiers);
        // Pressed at once, as Space presses it; the click follows when it comes back up.
        EXPECT_EQ(row.buttons[1]->isDown(), c.presses);
        if (c.presses) {
            ASSERT_TRUE(test::spinUntil([&] { return clicks == before + 1; }));
        }
    }
}

// Where the update handler below puts the values announced; it can capture nothing.
std::vector<double>* s_announced = nullptr;

TEST(DashboardLevel, ReadsAsAPercentageKeptWithinNoneAndAll)
{
    test::widgetApplication();
    DashboardAccessibility::install();
    std::vector<double> announced;
    s_announced = &announced;
    QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
        if (event->type() == QAccessible::ValueChanged && s_announced)
            s_announced->push_back(static_cast<QAccessibleValueChangeEvent*>(event)->value().toDouble());
    });
    QAccessible::setActive(true);

    QWidget bar;
    DashboardAccessibility::setLevel(bar, 0.5);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_TRUE(node && node->valueInterface());
    EXPECT_EQ(node->role(), QAccessible::ProgressBar);
    // The percentage is the fraction times 100, held to 0 to 100: 1.5 reads 100, -0.2 and a NaN
    // read 0. Those last two follow each other, so a call that leaves the percentage unchanged is
    // still expected to announce it.
    const struct {
        double fraction;
        double percent;
    } cases[] = {{0.25, 25}, {1.5, 100}, {-0.2, 0}, {std::nan(""), 0}, {1, 100}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        announced.clear();
        DashboardAccessibility::setLevel(bar, c.fraction);
        EXPECT_DOUBLE_EQ(node->valueInterface()->currentValue().toDouble(), c.percent);
        EXPECT_EQ(announced, std::vector<double>{c.percent});
        EXPECT_DOUBLE_EQ(node->valueInterface()->minimumValue().toDouble(), 0);
        EXPECT_DOUBLE_EQ(node->valueInterface()->maximumValue().toDouble(), 100);
    }
    // The vector is local, so the handler must not outlive this test holding a pointer to it.
    QAccessible::installUpdateHandler(nullptr);
    s_announced = nullptr;
}

}  // namespace
}  // namespace tarvel
