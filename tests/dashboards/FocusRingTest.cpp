#include "app/dashboards/kit/FocusRing.h"

#include "app/dashboards/kit/DashboardAccessibility.h"

#include "app/dashboards/kit/MonitorPalette.h"
#include "tests/dashboards/WidgetTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <cmath>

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

// WCAG's contrast ratio of two opaque colours.
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A button filled with one colour edge to edge, as the popover's main button is.
class FilledButton : public QPushButton {
public:
    FilledButton(const QColor& fill) : QPushButton(QStringLiteral("Open")), m_fill(fill) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_fill); }

private:
    QColor m_fill;
};

TEST(FocusRing, StandsOutOnWhateverFillItSurrounds)
{
    test::widgetApplication();
    FocusRing::install();
    for (const QColor& fill : {MonitorPalette::accent(), MonitorPalette::controlFill(), MonitorPalette::base(),
                               MonitorPalette::primaryText()}) {
        SCOPED_TRACE(fill.name().toStdString());
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* button = new FilledButton(fill);
        button->setMinimumSize(140, 40);
        row->addWidget(button);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(test::spinUntil([&] { return window.isActiveWindow(); }));
        // The window's activation may already have handed the button the focus, as a window
        // coming back does, which shows no ring: the focus is taken away and given by Tab.
        button->clearFocus();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(test::spinUntil([&] { return FocusRing::ringedWidget() == button; }));
        // Across the ring from the edge inwards, at mid height: some pixel of it stands out
        // from the fill by at least 3:1, what a focus mark needs to be seen.
        const QImage image = button->grab().toImage();
        double best = 1;
        for (int x = 0; x < 6; ++x)
            best = std::max(best, contrast(image.pixelColor(x, image.height() / 2), fill));
        EXPECT_GE(best, 3.0);
    }
}

}  // namespace
}  // namespace tarvel
