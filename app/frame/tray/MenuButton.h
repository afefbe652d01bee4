#pragma once

#include <QColor>
#include <QPushButton>

namespace tarvel {

// A push button drawn as a rounded fill with its label (or symbol) in one colour, dimmed
// while pressed.
class MenuButton : public QPushButton {
    Q_OBJECT
public:
    MenuButton(const QColor& fill, const QColor& ink, double pressedOpacity, QWidget* parent = nullptr);

    // A symbol name drawn in place of the text; empty for a text button.
    QString symbol;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_ink;
    double m_pressedOpacity;
};

}  // namespace tarvel
