#include "app/dashboards/kit/FocusRing.h"

#include "app/dashboards/kit/DashboardAccessibility.h"

#include "app/dashboards/kit/MonitorPalette.h"
#include "tests/dashboards/WidgetTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tarvel {
namespace {

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
}

TEST(FocusRing, KeyboardFocusDrawsAnAccentRingThatAClickDoesNot)
{
    test::widgetApplication();
    FocusRing::install();
    QWidget window;
    window.setPalette(MonitorPalette::widgetPalette());
    auto* row = new QHBoxLayout(&window);
    auto* first = new QPushButton(QStringLiteral("First"));
    auto* second = new QPushButton(QStringLiteral("Second"));
    auto* field = new QLineEdit;
    for (QWidget* control : std::initializer_list<QWidget*>{first, second, field}) {
        control->setMinimumSize(120, 40);
        row->addWidget(control);
    }
    window.show();
    window.activateWindow();
    ASSERT_TRUE(test::spinUntil([&] { return window.isActiveWindow(); }));

    const auto edge = [](QWidget* control) {
        return control->grab().toImage().pixelColor(1, control->height() / 2);
    };
    const QColor unfocused = edge(second);
    EXPECT_FALSE(near(unfocused, MonitorPalette::accent()));

    second->setFocus(Qt::TabFocusReason);
    test::settle();
    EXPECT_EQ(FocusRing::ringedWidget(), second);
    EXPECT_TRUE(near(edge(second), MonitorPalette::accent()));

    // A click focuses without a ring; the ring left on the previous control goes.
    first->setFocus(Qt::MouseFocusReason);
    test::settle();
    EXPECT_EQ(FocusRing::ringedWidget(), nullptr);
    EXPECT_FALSE(near(edge(first), MonitorPalette::accent()));
    EXPECT_FALSE(near(edge(second), MonitorPalette::accent()));

    // A text field shows where typing goes however it got the focus.
    field->setFocus(Qt::MouseFocusReason);
    test::settle();
    EXPECT_EQ(FocusRing::ringedWidget(), field);
    EXPECT_TRUE(near(edge(field), MonitorPalette::accent()));
}

TEST(FocusRing, TheRingStaysAsItWasWhileTheWindowIsAwayAndFollowsShiftTab)
{
    test::widgetApplication();
    FocusRing::install();
    DashboardAccessibility::install();
    QWidget window;
    window.setPalette(MonitorPalette::widgetPalette());
    auto* row = new QHBoxLayout(&window);
    std::vector<QPushButton*> buttons;
    for (const char* text : {"First", "Second", "Third"}) {
        buttons.push_back(new QPushButton(QString::fromLatin1(text)));
        buttons.back()->setMinimumSize(120, 40);
        row->addWidget(buttons.back());
    }
    window.show();
    QWidget elsewhere;
    elsewhere.show();
    const auto bringToFront = [](QWidget& w) {
        w.activateWindow();
        return test::spinUntil([&] { return w.isActiveWindow(); }) && test::settle();
    };
    ASSERT_TRUE(bringToFront(window));

    const struct {
        const char* how;
        QPushButton* focus;
        Qt::FocusReason reason;
        QPushButton* ringed;
    } cases[] = {
        {"reached by Tab", buttons[1], Qt::TabFocusReason, buttons[1]},
        {"clicked", buttons[0], Qt::MouseFocusReason, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        c.focus->setFocus(c.reason);
        ASSERT_TRUE(test::settle());
        EXPECT_EQ(FocusRing::ringedWidget(), c.ringed);
        // Another window comes to the front and this one comes back: the ring is as it was.
        ASSERT_TRUE(bringToFront(elsewhere));
        ASSERT_TRUE(bringToFront(window));
        EXPECT_EQ(QApplication::focusWidget(), c.focus);
        EXPECT_EQ(FocusRing::ringedWidget(), c.ringed);
    }

    // Shift+Tab from the first control goes round to the last, ringed.
    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &backtab);
    ASSERT_TRUE(test::settle());
    EXPECT_EQ(QApplication::focusWidget(), buttons[2]);
    EXPECT_EQ(FocusRing::ringedWidget(), buttons[2]);
    EXPECT_TRUE(near(buttons[2]->grab().toImage().pixelColor(1, buttons[2]->height() / 2), MonitorPalette::accent()));
}

}  // namespace
}  // namespace tarvel
