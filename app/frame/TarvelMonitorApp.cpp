#include "app/frame/TarvelMonitorApp.h"

#include <QApplication>

namespace tarvel {

int TarvelMonitorApp::run(QApplication& application) { return application.exec(); }

}  // namespace tarvel
