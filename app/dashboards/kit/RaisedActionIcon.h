#pragma once

#include <QWidget>

namespace tarvel {

// One symbol (16 pt, medium, primary text colour) on a raised disc with a soft shadow,
// always exactly 41 × 41; callers wanting a larger frame centre it in a container.
class RaisedActionIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 41;

    explicit RaisedActionIcon(const QString& icon, QWidget* parent = nullptr);

    const QString& icon() const { return m_icon; }
    void setIcon(const QString& icon);

    QSize sizeHint() const override { return QSize(side, side); }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The icon centred in a fixed square frame of the given side (the frame adds no drawing).
    static QWidget* inFrame(const QString& icon, int frameSide, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
};

}  // namespace tarvel
