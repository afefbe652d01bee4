#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace tarvel {

// One symbol image as a widget, centred in its rect; by default exactly the symbol's box.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString& name, double pointSize, QFont::Weight weight, const QColor& colour,
               QWidget* parent = nullptr);

    const QString& name() const { return m_name; }
    const QColor& colour() const { return m_colour; }
    void setName(const QString& name);
    void setColour(const QColor& colour);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    double m_pointSize;
    QFont::Weight m_weight;
    QColor m_colour;
};

}  // namespace tarvel
