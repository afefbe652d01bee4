#pragma once

#include <QColor>
#include <QWidget>

namespace tarvel {

// A capsule track with a tinted capsule from the leading edge, never narrower than 3.
class CapsuleBar : public QWidget {
public:
    explicit CapsuleBar(QWidget* parent = nullptr);

    void set(double progress, const QColor& tint);
    double progress() const { return m_progress; }
    double filledWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_progress = 0;
    QColor m_tint;
};

}  // namespace tarvel
