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

// How many pixels of two images of one size differ.
inline int differingPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return count;
}

}  // namespace tarvel::test
