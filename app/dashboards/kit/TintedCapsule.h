#pragma once

#include <QColor>
#include <QWidget>

namespace tarvel {

// A capsule with continuous corners filled with one colour, filling the widget; badges and
// chips put their texts on it.
class TintedCapsule : public QWidget {
    Q_OBJECT
public:
    explicit TintedCapsule(const QColor& fill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
};

}  // namespace tarvel
