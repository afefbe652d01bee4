#pragma once

#include "app/core/texts/TarvelLocalization.h"

#include <QImage>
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

    // The parts of a gauge of the given size, drawn in this order: the full track, the arc
    // of the fraction over it, the texts in the middle.
    static void paintTrack(QPainter& painter, const QSizeF& size);
    static void paintArc(QPainter& painter, const QSizeF& size, double value);
    void paintTexts(QPainter& painter) const;

    // How many times a gauge has drawn its track since the program started; a repaint at the
    // same size blits the track it kept and adds none.
    static int trackDrawnCount();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateAccessibleName();

    TarvelLocalization m_text;
    double m_value;
    QString m_title;
    // The full ring costs as much as the rest of a paint together and changes only with the
    // size, while the value changes at every refresh: it is kept as an image, blitted first
    // so every pixel blends as it would painted directly.
    QImage m_track;
};

}  // namespace tarvel
