/*
 * Prepares the display before QApplication is constructed, reports when it is built, then runs the
 * program.
 */
#include "app/frame/DisplayStart.h"
#include "app/frame/TarvelMonitorApp.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    tarvel::DisplayStart display = tarvel::DisplayStart::prepare(argc, argv);
    QApplication application(argc, argv);
    display.applicationBuilt();
    return tarvel::TarvelMonitorApp::run(application, display);
}
