#pragma once

#include <QApplication>
#include <QImage>
#include <QWidget>

namespace tarvel::test {

// The one QApplication of a widget test program (created before anything asks for a
// QCoreApplication, so the shared helpers reuse it). It is never destroyed: destroying it
// during exit, after Qt's thread storage has gone, would crash in its font clean-up.
inline QApplication& widgetApplication()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *app;
    static int argc = 1;
    static char name[] = "tarvel-widget-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// What the widget draws, at a pixel ratio of 1.
inline QImage grabImage(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace tarvel::test
