#pragma once

#include "app/dashboards/kit/EmbossedIconButtonStyle.h"

#include <QAbstractButton>
#include <QColor>

class QTimer;
class QVariantAnimation;

namespace tarvel {

class EmbossedShadowEffect;

// The connect button's look: the label on an EmbossedSurface (corner radius 22) of the control
// fill, the selection colour while pressed; pressed, the button dims to 0.78 and shrinks to
// 0.98, changes eased out over 0.15 s. Disabled, it dims to 0.42, as the disconnect button
// does: a disabled button that looked enabled would say it could act.
struct ChildPrimaryButtonStyle {
    static constexpr double cornerRadius = 22;
    static constexpr double pressedOpacity = 0.78;
    static constexpr double pressedScale = 0.98;
    static constexpr int pressAnimationMilliseconds = 150;
    static constexpr double disabledOpacity = EmbossedIconButtonStyle::disabledOpacity;

    bool isEnabled = true;

    static QColor fill(bool isPressed);
    double opacity(bool isPressed) const;
};

// The disconnect button's look: as the primary style on the subtle fill.
struct ChildSecondaryButtonStyle {
    static constexpr double disabledOpacity = ChildPrimaryButtonStyle::disabledOpacity;

    bool isEnabled = true;

    QColor fill(bool isPressed) const;
    double opacity(bool isPressed) const;
};

// A button of the connection panel drawn in one of the two styles: its label is an
// optional small spinning progress mark and a text, centred; at least 42 high.
class ChildStyledButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { primary, secondary };
    static constexpr int minimumHeight = 42;

    ChildStyledButton(Style style, const QColor& textColour, QWidget* parent = nullptr);

    Style style() const { return m_style; }
    // Whether the button can act. One that cannot is drawn and read as disabled; while it
    // holds the focus it keeps it (pressed by no key), so that the focus stays where the
    // person left it, and it is disabled for Qt once the focus leaves.
    void setAvailable(bool available);
    bool isAvailable() const;
    // Shows or hides the progress mark in front of the text.
    void setShowsProgress(bool shows);
    bool showsProgress() const { return m_showsProgress; }

    // 0 released … 1 pressed, following the press animation.
    double pressProgress() const { return m_progress; }
    // What the button looks like now: its opacity and scale.
    double currentOpacity() const;
    double currentScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // A label too long for one line wraps onto a second, and the button grows to hold it.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void animateTo(double target);
    void updateShadow();

    Style m_style;
    QColor m_textColour;
    bool m_showsProgress = false;
    double m_progress = 0;
    int m_spinnerStep = 0;
    QVariantAnimation* m_animation;
    QTimer* m_spinner;
    EmbossedShadowEffect* m_shadow;
};

}  // namespace tarvel
