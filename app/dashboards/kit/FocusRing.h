#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tarvel {

// The keyboard focus made visible: a ring in the palette's accent, lined inside with the base
// colour so that it shows on any fill, drawn over whichever control holds the focus, after
// the control has painted itself. The controls draw their own
// surfaces without the platform style, so without this nothing showed where Tab had gone.
// A click that focuses a button shows no ring; a text field shows it however it got focus.
class FocusRing : public QObject {
    Q_OBJECT
public:
    static constexpr double width = 2;
    static constexpr double innerWidth = 1.5;

    // Watches every widget of the application; once is enough, more calls do nothing.
    static void install();
    // The widget the ring is drawn on now, if any.
    static QWidget* ringedWidget();

    // Where the focus is inside a widget tree, by position, so that a tree built anew (in
    // another language) can give it back to the control in the same place.
    struct Memo {
        QList<int> path;  // child positions from the root down; empty: the focus was elsewhere
        bool ringed = false;
    };
    static Memo remember(const QWidget* root);
    static void restore(QWidget* root, const Memo& memo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusRing(QObject* parent) : QObject(parent) {}
    static bool showsRingFor(const QWidget* widget, Qt::FocusReason reason);
    void paintRing(QWidget* widget);

    QPointer<QWidget> m_ringed;
    bool m_painting = false;
};

}  // namespace tarvel
