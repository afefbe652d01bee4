#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

class QScreen;

namespace tarvel {

// Sizes and centres its window once, the first time it is shown in one: the preferred size
// within the screen's available area inset by 32 on every side, and a minimum size of at most
// 900 × 620. Later moves, screens and shows leave the window alone, and so does a dashboard
// put into a window that has already been on screen.
class InitialWindowFrameConfigurator : public QWidget {
    Q_OBJECT
public:
    struct Frame {
        QRect geometry;
        QSize minimumSize;
    };
    static constexpr int inset = 32;
    static constexpr QSize minimumLimit{900, 620};

    explicit InitialWindowFrameConfigurator(QSize preferredSize, QWidget* parent = nullptr);

    // The window's frame for a screen's available geometry.
    static Frame frameFor(const QRect& visibleFrame, QSize preferredSize);

    QSize preferredSize() const { return m_preferredSize; }
    bool hasConfiguredWindow() const { return m_hasConfiguredWindow; }

    // Queues the sizing unless it has happened or there is no window; runs on show.
    void configureWindowIfNeeded();

    // Marks a window whose size and place are a person's now (it has been shown): a dashboard
    // put into it later takes it as it is.
    static void keepFrame(QWidget& window);

signals:
    void windowConfigured();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void configure(QPointer<QWidget> window);

    QSize m_preferredSize;
    bool m_hasConfiguredWindow = false;
    bool m_queued = false;
};

}  // namespace tarvel
