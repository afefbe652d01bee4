#pragma once

#include <QColor>
#include <QWidget>

namespace tarvel {

// A filled circle of a fixed diameter in a state colour.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    explicit StatusDot(int diameter, const QColor& color = QColor(), QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

}  // namespace tarvel
