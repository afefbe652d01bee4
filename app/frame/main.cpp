#include "app/frame/TarvelMonitorApp.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    return tarvel::TarvelMonitorApp::run(application);
}
