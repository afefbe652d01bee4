#pragma once

#include <QColor>
#include <QWidget>

namespace tarvel {

// A plain rounded fill behind its children: the popover's tiles, list box and dividers.
class RoundedFill : public QWidget {
public:
    RoundedFill(const QColor& fill, double radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    double m_radius;
};

}  // namespace tarvel
