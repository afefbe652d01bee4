#pragma once

#include "app/frame/tray/RoundedFill.h"

class QLabel;

namespace tarvel {

class CapsuleBar;
class DashboardLabel;

// One of the popover's three figure tiles: a heading, a value in the tint, a bar and a
// detail line.
class MenuFigureTile : public RoundedFill {
public:
    explicit MenuFigureTile(const QString& title, QWidget* parent = nullptr);

    void set(const QString& valueText, const QString& detailText, double progress, const QColor& tint);

private:
    QLabel* m_value;
    DashboardLabel* m_detail;
    CapsuleBar* m_bar;
};

}  // namespace tarvel
