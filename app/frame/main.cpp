#include "app/frame/DisplayStart.h"
#include "app/frame/TarvelMonitorApp.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    const tarvel::DisplayStart display = tarvel::DisplayStart::prepare(argc, argv);
    QApplication application(argc, argv);
    display.restoreEnvironment();
    return tarvel::TarvelMonitorApp::run(application, display);
}
