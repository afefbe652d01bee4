#pragma once

class QApplication;

namespace tarvel {

class TarvelMonitorApp {
public:
    static int run(QApplication& application);
};

}  // namespace tarvel
