#pragma once

// The one QApplication of a widget benchmark, made at the first call: on the offscreen
// platform unless the environment names one.
#include <QApplication>

namespace tarvel::bench {

inline QApplication& widgetApplication()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace tarvel::bench
