#pragma once

#include "app/core/texts/TarvelLocalization.h"
#include "app/dashboards/parent/Machine.h"

#include <QAbstractButton>

class QVariantAnimation;

namespace tarvel {

// One machine of the sidebar: its symbol on a disc, name, address and state, on a raised
// surface that turns to the selection colour with an accent outline when selected.
class MachineRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int selectAnimationMilliseconds = 200;

    MachineRow(TarvelLocalization text, QWidget* parent = nullptr);

    const Machine& machine() const { return m_machine; }
    void setMachine(const Machine& machine);
    bool isSelected() const { return m_selected; }
    // Highlights or clears the row, eased over 0.2 s unless `animated` is false.
    void setSelected(bool selected, bool animated);
    // 0 plain … 1 fully highlighted.
    double highlight() const { return m_highlight; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateAccessibleText();

    TarvelLocalization m_text;
    Machine m_machine;
    bool m_selected = false;
    double m_highlight = 0;
    QVariantAnimation* m_animation;
};

}  // namespace tarvel
