#pragma once

#include "app/core/texts/TarvelLocalization.h"
#include "app/core/MonitorSettings.h"
#include "platform/UserDefaults.h"
#include "WidgetTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tarvel::test {

// Widget tests with their own settings in a temporary folder and a chosen display language.
class DashboardWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        widgetApplication();
        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.conf")));
        setLanguage("ja");
    }

    void setLanguage(const char* code)
    {
        MonitorSettings::setDisplayLanguageText(*defaults, QString::fromLatin1(code));
    }

    TarvelLocalization text() const { return TarvelLocalization(*defaults); }

    // Gives a widget a width, lets it lay itself out at the height it asks for, and shows it.
    static void layOut(QWidget& widget, int width)
    {
        const int height = widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
        widget.resize(width, std::max(1, height));
        widget.show();
        test::settle();
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

}  // namespace tarvel::test
