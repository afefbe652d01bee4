#pragma once

#include <QAbstractButton>
#include <QEasingCurve>
#include <QFont>

#include <functional>

class QPainter;
class QVariantAnimation;

namespace tarvel {

class EmbossedShadowEffect;

// The ease-out curve the dashboards animate with (slow at the end, like a CSS "ease-out").
QEasingCurve monitorEaseOut();

// The look of the dashboards' icon buttons: the label in the primary text colour on an
// EmbossedSurface (corner radius 20, control fill); while pressed the whole button dims to 0.7
// and shrinks to 0.96 about its centre, changes eased out over 0.15 s. Disabled, it dims to
// 0.42, so that a button that would do nothing does not look like one that would.
struct EmbossedIconButtonStyle {
    static constexpr double disabledOpacity = 0.42;
    static constexpr double cornerRadius = 20;
    static constexpr double pressedOpacity = 0.7;
    static constexpr double pressedScale = 0.96;
    static constexpr int pressAnimationMilliseconds = 150;

    // Opacity and scale at a press progress from 0 (released) to 1 (pressed).
    static double opacityAt(double pressProgress);
    static double scaleAt(double pressProgress);

    // Draws a label: gets the painter, the rect to fill and the colour to draw in.
    using LabelPainter = std::function<void(QPainter&, const QRectF&, const QColor&)>;
    // The button body in `rect` at the given press progress (the caller paints the shadow).
    static void paint(QPainter& painter, const QRectF& rect, double pressProgress, const LabelPainter& label);
};

// A button drawn in EmbossedIconButtonStyle. Its label is a symbol by default, or whatever a
// LabelPainter draws. It takes exactly the frame size it was given.
class EmbossedIconButton : public QAbstractButton {
    Q_OBJECT
public:
    EmbossedIconButton(const QString& symbol, double pointSize, QFont::Weight weight, QSize frame,
                       QWidget* parent = nullptr);
    EmbossedIconButton(EmbossedIconButtonStyle::LabelPainter label, QSize frame, QWidget* parent = nullptr);

    // 0 released … 1 pressed, following the press animation.
    double pressProgress() const { return m_progress; }
    double currentOpacity() const
    {
        return isEnabled() ? EmbossedIconButtonStyle::opacityAt(m_progress) : EmbossedIconButtonStyle::disabledOpacity;
    }
    double currentScale() const { return EmbossedIconButtonStyle::scaleAt(m_progress); }
    const QVariantAnimation& pressAnimation() const { return *m_animation; }

    QSize sizeHint() const override { return m_frame; }
    QSize minimumSizeHint() const override { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void animateTo(double target);
    void setProgress(double progress);

    EmbossedIconButtonStyle::LabelPainter m_label;
    QSize m_frame;
    double m_progress = 0;
    QVariantAnimation* m_animation;
    EmbossedShadowEffect* m_shadow;
};

}  // namespace tarvel
