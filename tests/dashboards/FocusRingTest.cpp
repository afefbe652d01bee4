#include "app/dashboards/kit/FocusRing.h"

#include "app/dashboards/kit/MonitorPalette.h"
#include "tests/dashboards/WidgetTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QHBoxLayout>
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
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(FocusRing::ringedWidget(), second);
    EXPECT_TRUE(near(edge(second), MonitorPalette::accent()));

    // A click focuses without a ring; the ring left on the previous control goes.
    first->setFocus(Qt::MouseFocusReason);
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(FocusRing::ringedWidget(), nullptr);
    EXPECT_FALSE(near(edge(first), MonitorPalette::accent()));
    EXPECT_FALSE(near(edge(second), MonitorPalette::accent()));

    // A text field shows where typing goes however it got the focus.
    field->setFocus(Qt::MouseFocusReason);
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(FocusRing::ringedWidget(), field);
    EXPECT_TRUE(near(edge(field), MonitorPalette::accent()));
}

}  // namespace
}  // namespace tarvel
