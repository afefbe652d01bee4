#include "app/frame/tray/MonitorMenuBarController.h"
#include "tests/dashboards/WidgetTestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// How many pixels of the icon, laid on a panel of this colour, stand out from the panel.
int standingOut(const QImage& icon, const QColor& panel)
{
    QImage shown(icon.size(), QImage::Format_ARGB32);
    shown.fill(panel);
    QPainter painter(&shown);
    painter.drawImage(0, 0, icon);
    painter.end();
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            const int difference = std::abs(c.red() - panel.red()) + std::abs(c.green() - panel.green()) +
                                   std::abs(c.blue() - panel.blue());
            count += difference > 3 * 96 ? 1 : 0;
        }
    return count;
}

TEST(TrayIcon, TheSymbolReadsOnALightAndOnADarkPanel)
{
    test::widgetApplication();
    for (const int size : {22, 32}) {
        SCOPED_TRACE(size);
        const QImage icon = MonitorMenuBarController::statusIconImage(MonitorMenuBarStatus::disconnected, size);
        // The grey "no data" dot alone would not do: the symbol itself must carry contrast,
        // on the panels of both kinds.
        const int enough = size * size / 12;
        EXPECT_GT(standingOut(icon, QColor(0xF6, 0xF5, 0xF4)), enough) << "light panel";
        EXPECT_GT(standingOut(icon, QColor(0x24, 0x24, 0x24)), enough) << "dark panel";
    }
}

}  // namespace
}  // namespace tarvel
