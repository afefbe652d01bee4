#pragma once

#include "app/core/texts/TarvelLocalization.h"

#include <QString>
#include <QWidget>

namespace tarvel {

// A ring that fills clockwise from the top with a fraction, its percentage and a title in
// the middle.
class CircularGauge : public QWidget {
    Q_OBJECT
public:
    CircularGauge(double value, const QString& title, TarvelLocalization text, QWidget* parent = nullptr);

    void setValue(double value);
    void setTitle(const QString& title);
    double value() const { return m_value; }

    // The value as a whole percentage, halves away from zero: 0.125 → "13%".
    static QString percentText(double value);
    // The part of the full turn the arc covers: the value held to 0…1 (0 for not a number).
    static double arcFraction(double value);
    // The width inside the ring that the texts in the middle keep to.
    double innerWidth() const;
    // The percentage's font: 22 points, made smaller only as far as the text needs to stay
    // inside the ring at the gauge's size (a wider fallback font than the designed one
    // would otherwise run "100%" over the ring in the 82-point frame).
    QFont percentFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateAccessibleName();

    TarvelLocalization m_text;
    double m_value;
    QString m_title;
};

}  // namespace tarvel
