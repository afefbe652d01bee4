#pragma once

#include "app/core/TarvelLocalization.h"
#include "platform/UserDefaults.h"
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tarvel::test {

// Ends the widget application when the tests are done, before the exit handlers tear down
// the font caches its destructor still uses.
class WidgetApplicationTeardown : public ::testing::Environment {
public:
    void TearDown() override { delete QCoreApplication::instance(); }
};

// The widget application of a dashboard test program, made on the heap and ended by the
// environment above.
inline QApplication& dashboardApplication()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *app;
    static int argc = 1;
    static char name[] = "tarvel-dashboard-tests";
    static char* argv[] = {name, nullptr};
    auto* app = new QApplication(argc, argv);
    ::testing::AddGlobalTestEnvironment(new WidgetApplicationTeardown);
    return *app;
}

// Widget tests with their own settings in a temporary folder and a chosen display language.
class DashboardWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dashboardApplication();
        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.conf")));
        setLanguage("ja");
    }

    void setLanguage(const char* code)
    {
        defaults->setValue(QStringLiteral("tarvel-monitor.display-language"), QString::fromLatin1(code));
    }

    TarvelLocalization text() const { return TarvelLocalization(*defaults); }

    // Gives a widget a width, lets it lay itself out at the height it asks for, and shows it.
    static void layOut(QWidget& widget, int width)
    {
        const int height = widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
        widget.resize(width, std::max(1, height));
        widget.show();
        QApplication::processEvents();
        QApplication::processEvents();
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

}  // namespace tarvel::test
